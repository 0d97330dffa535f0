#pragma once

// A file probe for detection that sees one folder only: the real answers for
// paths inside it, nothing for every other path. What a test prepared is all
// that detection finds, whatever the machine has installed.

#include <filesystem>
#include <memory>

#include "detect/env.hpp"

namespace veltro {

// Paths are compared as written, after lexical normalisation ("a/../b" is
// "b"); a link inside `root` is followed like the real probe follows it.
std::shared_ptr<const DetectFs> fenced_detect_fs(std::filesystem::path root);

}  // namespace veltro
