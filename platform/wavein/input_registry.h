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

struct InputKind {
  std::string_view name;      // what comes before the colon
  std::string_view argument;  // what may follow it, as help writes it ("NOM"); empty: nothing
  bool argumentRequired;
  std::string_view help;      // one line, for --help and the README
  std::unique_ptr<InputBackend> (*make)(std::string_view argument);
};

std::span<const InputKind> inputKinds();

// How the user writes one kind: "demo", "alsa:NOM", "pipewire[:CIBLE]".
std::string inputForm(const InputKind& kind);

// The backend a setting names; unset or empty is "default". A setting that names no
// kind gives a device that cannot be reached, whose reason quotes the setting and
// lists the accepted names.
std::unique_ptr<InputBackend> makeInputBackend(std::string_view setting);
