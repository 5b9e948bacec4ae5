#pragma once

#include <dlfcn.h>

namespace korvix::sound {

// Points the function at the symbol of that name in a library opened with dlopen(); false, and
// the function null, when the library has none.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace korvix::sound
