#pragma once
// The graph library's empty function. Clean-up paths call it where a step has nothing to do,
// and function objects are compared against its address to tell an empty one from a set one.

namespace MGraph1 {

void NoOperation();

}  // namespace MGraph1
