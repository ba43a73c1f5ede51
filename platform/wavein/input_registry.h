// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every kind of input the program can record from, as the user names it in
// TRAZAN_INPUT or --input: "name" or "name:argument". Adding an input is one backend
// file and one row of the table in input_registry.cpp.
#include <memory>
#include <span>
#include <string>
#include <string_view>

class InputBackend;

// One kind in one language: the word that stands for what follows the colon, and one
// line about it that uses that word.
struct InputWords {
  std::string_view argument;  // "NAME" / "NOM"; empty: nothing follows the name
  std::string_view help;
};

struct InputKind {
  std::string_view name;  // what comes before the colon
  bool argumentRequired;
  InputWords english;  // --help, the README, the English manual
  InputWords french;   // the error box's list of forms, the French manual
  std::unique_ptr<InputBackend> (*make)(std::string_view argument);
};

std::span<const InputKind> inputKinds();

// How the user writes one kind, in the words given: "demo", "alsa:NAME", "pipewire[:TARGET]".
std::string inputForm(const InputKind& kind, const InputWords& words);

// The backend a setting names; unset or empty is "default". A setting that names no
// kind gives a device that cannot be reached, whose reason quotes the setting and
// lists the accepted names.
std::unique_ptr<InputBackend> makeInputBackend(std::string_view setting);
