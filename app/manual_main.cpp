// SPDX-License-Identifier: GPL-3.0-or-later
// Run by the build: `trazan_manual en|fr TEMPLATE PAGE` writes the manual page PAGE
// from its TEMPLATE, the sections it shares with --help filled in (manual_page.h).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/manual_page.h"

int main(int argc, char** argv) {
  const std::string language = argc == 4 ? argv[1] : "";
  if (language != "en" && language != "fr") {
    std::cerr << "usage: trazan_manual en|fr TEMPLATE PAGE\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    std::cerr << "trazan_manual: cannot read " << argv[2] << "\n";
    return 1;
  }
  const ManualPage page = renderManualPage(text.str(), language == "en" ? Language::english : Language::french);
  if (!page.error.empty()) {
    std::cerr << argv[2] << ": " << page.error << "\n";
    return 1;
  }
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << page.text;
  out.close();
  if (!out) {
    std::cerr << "trazan_manual: cannot write " << argv[3] << "\n";
    std::remove(argv[3]);
    return 1;
  }
  return 0;
}
