// file_digest.h - sizes and SHA-256 digests of the files a manifest names (libcrypto's SHA-256).
#pragma once

#include "input_record.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace sc5view {

// The digest of what the file at `path` holds; nothing when it cannot be read.
std::optional<FileDigest> digest_of_file(const std::string& path);
// The digest of `bytes`.
FileDigest digest_of_bytes(std::span<const uint8_t> bytes);

}  // namespace sc5view
