#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <set>

#include "scenefile/byte_string.h"
#include "scenefile/memory_budget.h"
#include "scenefile/scene_file_read.h"

// Section names, and values under the composite key section "/" key. Insertion
// never replaces: the first name or value stays. Their memory counts against
// the scene-file budget.
using SectionSet = std::set<ByteString, std::less<ByteString>, BudgetAllocator<ByteString>>;
using EntryMap = std::map<ByteString, ByteString, std::less<ByteString>,
                          BudgetAllocator<std::pair<const ByteString, ByteString>>>;

// The most bytes of scene file that are read, however they are laid out.
constexpr int64_t kMaxSceneFileBytes = int64_t{1} << 30;

enum class ParseResult {
    WellFormed,
    Malformed,
    TooLarge,  // over kMaxSceneFileBytes, the text or the memory budget
};

// Parses the cleaned text of the file's bytes into the containers, adding to
// what they hold. On any failure both containers are emptied. A raised `stop`
// ends the read and the parse at their next piece, as a failure.
ParseResult parseSceneBytes(const char* bytes, size_t size, EntryMap& entries,
                            SectionSet& sections);
ParseResult parseSceneFile(std::FILE* file, EntryMap& entries, SectionSet& sections,
                           const ReadStop* stop = nullptr);
