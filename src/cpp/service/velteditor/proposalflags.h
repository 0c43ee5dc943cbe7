#pragma once

// Which proposal kinds a completion fill collects.
struct ProposalFlags
{
    bool atGlobalScope = false;
    bool withCallFunctions = false;
    bool withConstants = false;
    bool withStructures = false;
    bool withRecordDesignators = false;
    bool withFunctions = false;
    bool withVariables = false;
    bool withReservedWords = false;
};
