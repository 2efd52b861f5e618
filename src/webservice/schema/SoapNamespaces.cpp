// The runtime's global namespace table: every soap context starts with it, and the proxy
// installs the same table itself.
#include "kvServiceHttpBinding.nsmap"
