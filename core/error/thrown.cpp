/*
 * Rethrows the exception being handled so that one function can sort it by type for catch blocks
 * anywhere.
 */
#include "error/thrown.hpp"

#include <exception>
#include <new>

namespace veltro {

ThrownFailure current_thrown_failure() {
  try {
    // A bare throw with no exception in flight calls std::terminate, hence the rule to call this
    // only while handling one.
    throw;
  } catch (const std::bad_alloc& e) {
    // bad_alloc derives from std::exception, so its handler must stand first or the flag would
    // never be set.
    return ThrownFailure{e.what(), true};
  } catch (const std::exception& e) {
    return ThrownFailure{e.what(), false};
  } catch (...) {
    return ThrownFailure{"unbekannter Fehler", false};
  }
}

}  // namespace veltro
