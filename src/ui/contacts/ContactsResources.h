// The add-contacts dialog's compiled-in resources: the import button pictures and
// "addContaces.qss", which the dialog and the import windows load.
#pragma once

namespace contacts {

// Registers them; calling it again does nothing.
void initAddContactsResources();

}  // namespace contacts
