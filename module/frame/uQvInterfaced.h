// Reference counting and QueryInterface for the module's objects that cross
// the binary boundary: the contract's shared base under the module's name.
#pragma once

#include <QvQt.h>

template <class Interface>
class TQvInterfacedObject : public QvInterfacedObject<Interface> {
protected:
    using QvInterfacedObject<Interface>::QvInterfacedObject;
};
