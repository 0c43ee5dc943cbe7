#pragma once

class GFeld;
class InteractiveDialog;
class QString;

// What a person does in a dialog's built form: press one of its drawn buttons, type into a field.
// Each fails the running test when the element is not there to be used.
namespace DialogFormActions {

void press(const InteractiveDialog &dialog, int index);
// A click into the field, then the keys; replace selects the field's text first.
void type(GFeld *field, const QString &keys, bool replace = false);

} // namespace DialogFormActions
