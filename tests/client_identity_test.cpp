// SPDX-License-Identifier: GPL-3.0-or-later
// The program's name as the ALSA routes hand it to the sound servers: each plugin's
// variable in that plugin's syntax, read back with the server library's own parser, and
// a user's own setting left alone.
#include <gtest/gtest.h>
#include <pipewire/properties.h>
#include <pulse/proplist.h>

#include <cstdlib>
#include <string>

#include "platform/wavein/client_identity.h"

namespace {

TEST(ClientIdentity, AlsaRoutesNameTheProgramUnlessTheUserDid) {
  ::unsetenv("PULSE_PROP_OVERRIDE");
  ::setenv("PIPEWIRE_PROPS", "{ application.name = \"Mine\" }", 1);
  nameAlsaClients();
  EXPECT_STREQ(std::getenv("PIPEWIRE_PROPS"), "{ application.name = \"Mine\" }");
  const char* set = std::getenv("PULSE_PROP_OVERRIDE");
  ASSERT_NE(set, nullptr);
  pa_proplist* p = pa_proplist_from_string(set);
  ASSERT_NE(p, nullptr) << set;
  EXPECT_STREQ(pa_proplist_gets(p, PA_PROP_APPLICATION_NAME), "Trazan");
  EXPECT_STREQ(pa_proplist_gets(p, PA_PROP_APPLICATION_ICON_NAME), "io.github.trazan.Trazan");
  EXPECT_STREQ(pa_proplist_gets(p, PA_PROP_MEDIA_ROLE), "production");
  pa_proplist_free(p);
}

TEST(ClientIdentity, PipewirePropertiesReadAsThePluginReadsThem) {
  pw_properties* p = pw_properties_new_string(std::string(pipewireProperties()).c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(pw_properties_get(p, "application.name"), "Trazan");
  EXPECT_STREQ(pw_properties_get(p, "application.icon-name"), "io.github.trazan.Trazan");
  EXPECT_STREQ(pw_properties_get(p, "media.role"), "Production");
  EXPECT_STREQ(pw_properties_get(p, "node.description"), "Trazan – entrée de l'oscilloscope");
  pw_properties_free(p);
}

}  // namespace
