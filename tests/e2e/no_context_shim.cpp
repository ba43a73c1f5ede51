// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by no_context_test.sh: the sound servers' libraries cannot
// make a context, as when they run out of memory. PipeWire takes the properties it is
// given whatever happens, so they are freed here as it would.
#include <dlfcn.h>

#include <cstddef>

extern "C" {

void* pa_context_new_with_proplist(void*, const char*, void*) { return nullptr; }

void* pw_context_new(void*, void* properties, std::size_t) {
  using Free = void (*)(void*);
  if (properties)
    if (auto free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "pw_properties_free"))) free(properties);
  return nullptr;
}

}  // extern "C"
