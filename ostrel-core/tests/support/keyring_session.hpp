// A test binary run again inside a private D-Bus session with a throw-away gnome-keyring under a
// temporary home (or with no bus to be found at all), for tests of the system's password store. The
// outer test starts the binary with a filter; the inner tests skip themselves unless the flag of their
// kind of run is set.
#pragma once

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel_test {

inline constexpr const char* kSessionFlag = "QUONDEL_KEYRING_SESSION";
inline constexpr const char* kNoBusFlag = "QUONDEL_KEYRING_NOBUS";

inline bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Outcome {
    int status = -1;
    std::string output;
};

// This binary run again with `filter`, in a fresh home, inside a private bus with an unlocked keyring when
// `session`, else with no bus to be found at all.
inline Outcome run_inner(const std::string& filter, bool session) {
    char tmpl[] = "/tmp/quondel-keyring-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (dir == nullptr) return {-1, "mkdtemp failed"};
    const std::string t = dir;
    std::filesystem::create_directories(t + "/home/data");
    std::filesystem::create_directories(t + "/run");
    std::filesystem::permissions(t + "/run", std::filesystem::perms::owner_all);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string cmd = "cd '" + t +
                      "' && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME='" + t +
                      "/home' XDG_DATA_HOME='" + t + "/home/data' XDG_CACHE_HOME='" + t +
                      "/home/cache' XDG_CONFIG_HOME='" + t + "/home/config' XDG_RUNTIME_DIR='" + t + "/run' ";
    const std::string inner = "'" + exe + "' --gtest_filter='" + filter + "'";
    if (session) {
        cmd += std::string(kSessionFlag) +
               "=1 dbus-run-session -- sh -c 'printf %s throwaway | gnome-keyring-daemon --unlock "
               "--components=secrets >/dev/null && exec \"$@\"' sh " +
               inner;
    } else {
        cmd += std::string(kNoBusFlag) + "=1 " + inner;
    }
    cmd += " >'" + t + "/out' 2>&1";
    Outcome out;
    int raw = std::system(cmd.c_str());
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(t + "/out");
    std::stringstream text;
    text << in.rdbuf();
    out.output = text.str();
    std::filesystem::remove_all(t);
    return out;
}

inline void expect_passed(const Outcome& out) {
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("[  PASSED  ]"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("[  SKIPPED ]"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("[  FAILED  ]"), std::string::npos) << out.output;
}

// Locks the default keyring of the session (it stays locked for the rest of it).
inline void lock_default_keyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* login = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(login, nullptr);
    GList* objects = g_list_append(nullptr, login);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(login);
    g_object_unref(service);
    ASSERT_EQ(error, nullptr) << error->message;
}

// Unlocks the default keyring again with the session's password, as logging in does (through the daemon's
// own interface: the standard one would ask through a prompt, and there is no screen to show one on).
inline void unlock_default_keyring() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    GVariant* opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (opened == nullptr) g_object_unref(bus);
    ASSERT_NE(opened, nullptr) << error->message;
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", nullptr, &session);
    static constexpr char kPassword[] = "throwaway";
    GVariant* master = g_variant_new(
        "(o(o@ay@ays))", "/org/freedesktop/secrets/collection/login", session,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1), "text/plain");
    GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                 "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                                 "UnlockWithMasterPassword", master, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_variant_unref(opened);
    g_object_unref(bus);
    ASSERT_NE(done, nullptr) << error->message;
    g_variant_unref(done);
}

// The session's keyring daemon stands still while this lives (its pid 0: no daemon was found).
struct DaemonStopped {
    pid_t pid = 0;
    DaemonStopped() {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr) {
            g_clear_error(&error);
            return;
        }
        GVariant* got = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_object_unref(bus);
        if (got == nullptr) {
            g_clear_error(&error);
            return;
        }
        guint32 found = 0;
        g_variant_get(got, "(u)", &found);
        g_variant_unref(got);
        pid = static_cast<pid_t>(found);
        if (pid > 0) ::kill(pid, SIGSTOP);
    }
    ~DaemonStopped() {
        if (pid > 0) ::kill(pid, SIGCONT);
    }
    DaemonStopped(const DaemonStopped&) = delete;
    DaemonStopped& operator=(const DaemonStopped&) = delete;
};

}  // namespace ostrel_test
