#pragma once
// The manual page pictavine(1), made from the README's own sections so the two
// never tell different stories: the first paragraph and the quick tour become
// DESCRIPTION, the command line's synopsis and options SYNOPSIS and OPTIONS,
// the keys KEYS and the script commands SCRIPTS. It reads the small part of
// Markdown the README uses: paragraphs, "- " lists, "1. " lists, indented code
// blocks, tables, `code`, *emphasis* and [links](address).

#include <string>
#include <vector>

namespace manpage {

struct PageInfo {
  std::string version;   // "0.1.0"
  std::string date;      // the release's date as the page shows it, "December 2026"
  std::string homepage;  // the product's homepage
  std::string bugs;      // where bugs are reported
};

// The whole page in roff (man macros), or "" with *why set when a section is missing.
std::string manual_page(const std::string& readme, const PageInfo& info, std::string* why);

// The options of the command-line section, one line each: "--scale N" and the
// first sentence that tells what it does.
std::vector<std::pair<std::string, std::string>> option_lines(const std::string& readme);

// Text as roff reads it: backslashes, and a dot or quote that would start a request.
std::string roff_text(const std::string& markdown_line);

}  // namespace manpage
