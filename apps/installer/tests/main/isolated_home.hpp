#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/test_files.hpp"

namespace velto::test {

// A throw-away home for one test: the registry stand-in, APPDATA,
// LOCALAPPDATA and the temporary folder all point into it.
class IsolatedHome {
  public:
    IsolatedHome();

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path temp() const { return dir_ / "tmp"; }
    std::filesystem::path local_app_data() const { return dir_ / "local"; }

    // Writes a text value into the user hive of the registry stand-in.
    void set_user_value(const std::string& key, const std::string& name, const std::string& value);
    // Writes an executable shell script.
    std::filesystem::path write_script(const std::string& name, const std::string& body) const;
    // The files left in the temporary folder.
    std::vector<std::string> temp_files() const;

  private:
    TempDir dir_;
    std::string hive_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace velto::test
