// A fresh temporary folder that the test works in (the account file is looked for in the
// current folder); the former current folder comes back at the end.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class TempFolder {
  public:
    TempFolder() {
        char tmpl[] = "/tmp/talvor-test-XXXXXX";
        path = mkdtemp(tmpl);
        char cwd[4096];
        former = getcwd(cwd, sizeof cwd);
        if (chdir(path.c_str()) != 0) std::abort();
    }
    ~TempFolder() {
        if (chdir(former.c_str()) != 0) std::abort();
        std::string command = "chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) {}
    }
    std::string path;

    static std::vector<unsigned char> read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const std::string& file, const std::vector<unsigned char>& bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // The names in the current folder, sorted.
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        if (DIR* d = opendir(".")) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    v.push_back(e->d_name);
            closedir(d);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    static bool exists(const std::string& file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    }

  private:
    std::string former;
};

// $XDG_STATE_HOME set to home while the object lives (the register's state folder is then
// home/talvor), then put back as it was.
class StateHome {
  public:
    explicit StateHome(const std::string& home) {
        if (const char* s = std::getenv("XDG_STATE_HOME")) former = s, had = true;
        setenv("XDG_STATE_HOME", home.c_str(), 1);
    }
    ~StateHome() {
        if (had) setenv("XDG_STATE_HOME", former.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

  private:
    std::string former;
    bool had = false;
};
