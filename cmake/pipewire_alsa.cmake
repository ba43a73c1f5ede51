# SPDX-License-Identifier: GPL-3.0-or-later
# PipeWire's own ALSA plugin for the end-to-end tests and the figures. Debian's
# pipewire-alsa conflicts with pulseaudio, which the tests also run, so the plugin is
# taken out of the package (apt-get download + dpkg-deb -x, no root needed) at the
# version of the installed libpipewire, and described by OUT/pipewire.conf for a private
# ALSA configuration to load. Done again only when that version changes.
#
#   cmake -DOUT=DIR -P pipewire_alsa.cmake
if(NOT OUT)
  message(FATAL_ERROR "pipewire_alsa.cmake: OUT not set")
endif()
execute_process(COMMAND dpkg-query -W -f=\${Version} libpipewire-0.3-0
                OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR version STREQUAL "")
  message(FATAL_ERROR "pipewire_alsa.cmake: libpipewire-0.3-0 is not installed (make test installs it)")
endif()
if(EXISTS "${OUT}/version")
  file(READ "${OUT}/version" done)
  if(done STREQUAL version AND EXISTS "${OUT}/pipewire.conf")
    return()
  endif()
endif()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/download")
execute_process(COMMAND apt-get download -q "pipewire-alsa=${version}"
                WORKING_DIRECTORY "${OUT}/download" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
file(GLOB deb "${OUT}/download/pipewire-alsa_*.deb")
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "pipewire_alsa.cmake: apt-get download pipewire-alsa=${version} failed: ${err}")
endif()
execute_process(COMMAND dpkg-deb -x "${deb}" "${OUT}/root" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pipewire_alsa.cmake: dpkg-deb -x ${deb} failed")
endif()

file(GLOB_RECURSE pcm "${OUT}/root/usr/lib/*/libasound_module_pcm_pipewire.so")
file(GLOB_RECURSE ctl "${OUT}/root/usr/lib/*/libasound_module_ctl_pipewire.so")
set(named "${OUT}/root/usr/share/alsa/alsa.conf.d/50-pipewire.conf")
set(default "${OUT}/root/usr/share/alsa/alsa.conf.d/99-pipewire-default.conf")
if(NOT pcm OR NOT ctl OR NOT EXISTS "${named}" OR NOT EXISTS "${default}")
  message(FATAL_ERROR "pipewire_alsa.cmake: the package holds no plugin or configuration")
endif()
# The package's own definitions ("pipewire" and "default"), with its plugins loaded from
# here instead of ALSA's plugin folder.
file(READ "${named}" named_text)
file(READ "${default}" default_text)
file(WRITE "${OUT}/pipewire.conf"
  "# Made by cmake/pipewire_alsa.cmake from pipewire-alsa ${version}\n"
  "pcm_type.pipewire { lib \"${pcm}\" }\n"
  "ctl_type.pipewire { lib \"${ctl}\" }\n"
  "${named_text}\n${default_text}")
file(REMOVE_RECURSE "${OUT}/download")
file(WRITE "${OUT}/version" "${version}")
message(STATUS "PipeWire ALSA plugin ${version} in ${OUT}")
