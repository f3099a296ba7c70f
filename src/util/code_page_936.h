// Code page 936 (GBK) as the system knows it, one character at a time: the
// tables of gbk_text.cpp are read from here once, so that every GBK rule
// above the raw conversion is one implementation for every system. iconv's
// CP936 on POSIX systems (code_page_936_posix.cpp), Windows' own code page
// on Windows (code_page_936_windows.cpp), which is what Windows programs and
// files written there use.
#pragma once

#include <cstddef>

namespace corvena::sys {

class CodePage936 {
  public:
    CodePage936();  // aborts when the system lacks the code page
    ~CodePage936();
    CodePage936(const CodePage936&) = delete;
    CodePage936& operator=(const CodePage936&) = delete;

    // The UTF-16 unit of one byte (n = 1) or a lead and trail byte (n = 2),
    // or 0xFFFF when the code page does not map them to one unit.
    char16_t decode(const char* bytes, std::size_t n);

  private:
    void* converter_;
};

}  // namespace corvena::sys
