#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>
#include <map>
#include <set>

#include "scenefile/byte_string.h"
#include "scenefile/memory_budget.h"

// Section names, and values under the composite key section "/" key. Insertion
// never replaces: the first name or value stays. Their memory counts against
// the scene-file budget.
using SectionSet = std::set<ByteString, std::less<ByteString>, BudgetAllocator<ByteString>>;
using EntryMap = std::map<ByteString, ByteString, std::less<ByteString>,
                          BudgetAllocator<std::pair<const ByteString, ByteString>>>;

// The most bytes of scene file that are read, however they are laid out.
constexpr int64_t kMaxSceneFileBytes = int64_t{1} << 30;

// The whole stream with "//" comments cut from each line and tab, LF, CR and
// space dropped everywhere; the lines are joined with nothing between them.
// Throws std::bad_alloc for a stream or text beyond its limit.
ByteString readSceneText(std::istream& in);

enum class ParseResult {
    WellFormed,
    Malformed,
    TooLarge,  // over kMaxSceneFileBytes, the text or the memory budget
};

// Parses the cleaned text of the file's bytes into the containers, adding to
// what they hold. On any failure both containers are emptied.
ParseResult parseSceneBytes(const char* bytes, size_t size, EntryMap& entries,
                            SectionSet& sections);
ParseResult parseSceneFile(std::FILE* file, EntryMap& entries, SectionSet& sections);

// Reads the stream to its end and parses its cleaned text into the containers,
// adding to what they hold. On malformed text (or a text too large to hold)
// both containers are emptied and the result is false.
bool parseSceneText(std::istream& in, EntryMap& entries, SectionSet& sections);
