#pragma once
// The registration nodes of the module's static class objects and the two module-wide lists
// they are linked on: the class-object list (calculation functions, the channel calculation
// and its settings class) and the message-class list (named messages). The nodes are parts of
// constant-initialised class objects; LinkRegistrationLists (registration_order.h) links them
// in the module's stated order, and DllRegisterClassObjects walks both lists from their heads.
#include "quellmar/framework.h"

// The node embedded in every static class object of a calculation function or channel
// calculation: one operation, which yields the owner's primary interface, and the link to the
// next node (null at the end).
struct ZELClassObject {
  virtual IZELClassObject* GetClassObject() noexcept = 0;

  ZELClassObject* next = nullptr;

 protected:
  constexpr ZELClassObject() noexcept = default;
  ~ZELClassObject() = default;
};

namespace ORV {

// The node of a named message class object: yields its IMsgIdMessageClassObject face.
struct LinkedClassObject {
  virtual IMsgIdMessageClassObject* GetMessageClass() noexcept = 0;

  LinkedClassObject* next = nullptr;

 protected:
  constexpr LinkedClassObject() noexcept = default;
  ~LinkedClassObject() = default;
};

}  // namespace ORV

// The heads of the two lists (null while empty), and linking a node at the head of its list.
ZELClassObject* ClassObjectListHead() noexcept;
ORV::LinkedClassObject* MessageClassListHead() noexcept;
void LinkClassObject(ZELClassObject& node) noexcept;
void LinkMessageClass(ORV::LinkedClassObject& node) noexcept;
