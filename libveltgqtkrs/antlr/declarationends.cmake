# A declared name, with or without its index, that the end of the input follows is a record
# designator in a structure item, a variable and a parameter: the declaration is cut off there,
# so it keeps its name and the error is the missing token at the end, not the name. The
# generator's decisions for the three rules see only the tokens that may follow them in the
# grammar; the end of the input joins each group of tokens that selects the record-designator
# form. A generator whose output no longer has these groups fails here.
file(READ ${GENERATED} _code)
function(velt_end_selects_designator rule group)
    string(FIND "${_code}" "\n${rule}(pVeltParser ctx)\n" _start)
    if(_start EQUAL -1)
        message(FATAL_ERROR "${GENERATED}: no rule ${rule}; the generator's output has changed")
    endif()
    string(SUBSTRING "${_code}" ${_start} -1 _rest)
    string(FIND "${_rest}" "\n}\n" _length)
    string(SUBSTRING "${_code}" 0 ${_start} _before)
    string(SUBSTRING "${_rest}" 0 ${_length} _body)
    string(SUBSTRING "${_rest}" ${_length} -1 _after)
    string(REGEX REPLACE "\n([ \t]*)(${group})" "\n\\1case EOF:\n\\1\\2" _patched "${_body}")
    if(_patched STREQUAL _body OR _body MATCHES "case EOF:")
        message(FATAL_ERROR "${GENERATED}: ${rule} has no record-designator group to extend; the generator's output has changed")
    endif()
    set(_code "${_before}${_patched}${_after}" PARENT_SCOPE)
endfunction()
velt_end_selects_designator(vp_typdekl "case VL_BIT_ODER:\n[ \t]*case VL_GKLZU:\n[ \t]*case VL_KLZU:\n[ \t]*case VL_KOMMA:\n")
velt_end_selects_designator(vp_variablendekl "case VL_KOMMA:\n[ \t]*case VL_SEMIKOLON:\n")
velt_end_selects_designator(vp_rumpf_parameter "case VL_KLZU:\n[ \t]*case VL_KOMMA:\n")
file(WRITE ${GENERATED} "${_code}")
