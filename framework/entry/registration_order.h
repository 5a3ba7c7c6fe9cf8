#pragma once
// The order in which the module registers its class objects, and the registration itself.
#include <windows.h>

// Links the module's static class objects on the class-object list and the message-class list,
// in the order the module builds them: each node goes to the head of its list, so each list
// runs from the last object linked to the first. Runs once; later calls do nothing.
void LinkRegistrationLists();

// The work of DllRegisterClassObjects:
// 1. every class object of the class-object list, from its head, with the class registry;
// 2. the document class and the three view classes;
// 3. every message class of the message-class list, from its head, with the message factory;
// 4. the unit-test object.
// A failure the registry or the factory reports for one object does not stop the registration
// (the result stays S_OK); a missing class registry or message factory does: E_FAIL. Raises what
// the framework loader raises.
HRESULT RegisterModuleClassObjects();
