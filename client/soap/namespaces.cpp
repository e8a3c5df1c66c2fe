// The toolkit's global namespace table, which every new SOAP context starts with.
#include "pqserverSoapBinding.nsmap"
