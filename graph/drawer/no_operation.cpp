#include "graph/drawer/no_operation.h"

namespace MGraph1 {

void NoOperation() {}

}  // namespace MGraph1
