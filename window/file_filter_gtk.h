#pragma once

#include <string>

typedef struct _GtkFileFilter GtkFileFilter;

namespace halvex {

// The open-file dialog's one file type: named `name`, showing the files whose names match
// `pattern` ("*.dat") in any letter case, since images often come from systems where
// "UPDATE.DAT" and "update.dat" are the same file. The chooser takes ownership.
GtkFileFilter* MakeFileFilter(const std::u16string& name, const std::u16string& pattern);

}  // namespace halvex
