#pragma once
// The host SDK in one include: the framework's class ids, registries, messages, menus,
// services, documents, views, unit tests and the host application object.
#include "quellmar/orvstring.h"
#include "quellmar/classes.h"
#include "quellmar/registries.h"
#include "quellmar/script.h"
#include "quellmar/messages.h"
#include "quellmar/menus.h"
#include "quellmar/services.h"
#include "quellmar/hostapp.h"
#include "quellmar/unittest.h"
#include "quellmar/documents.h"
#include "quellmar/views.h"
