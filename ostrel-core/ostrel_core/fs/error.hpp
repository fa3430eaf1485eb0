// Errors of the file-system layer: the core's one error type (errors/error.hpp) under the names the file
// layer has always used. Every fs operation returns `Result<T>`.
#pragma once

#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::fs {

using errors::Error;
using errors::ErrorKind;
using errors::kind_of;
using errors::Result;
using errors::Status;

}  // namespace ostrel_core::fs
