#pragma once
// The dashboard's files (the web folder of the sources), built into the program.

#include <string_view>

namespace vantrel::web {

struct TAsset {
    std::string_view Data;
    const char* Type;
};

// The file at Path ("/app.js"); null when there is none.
const TAsset* FindAsset(std::string_view Path);

} // namespace vantrel::web
