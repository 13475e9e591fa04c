#pragma once

#include <string>

namespace halvex {

// The page's words in the user's language, as a JSON object from names to texts: the
// program's own string table where it has the text, the page's few own texts beside it. The
// page's script puts each into the element of that name.
std::string PageTextsJson();

}  // namespace halvex
