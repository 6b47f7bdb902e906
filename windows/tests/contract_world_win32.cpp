// The contract's world on the Win32 sibling: a fresh folder in the temporary
// folder, made and read with the Win32 calls themselves.
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/frame/platform_contract.h"

namespace contract {

namespace {

// Gives each contract case its own directory on the real file system and deletes it when the
// object is destroyed. Names given to put and make_directory are recorded before the disk is
// touched, and the destructor walks that record to empty the directory before removing it.
class Win32World : public World {
public:
    Win32World() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The counter separates worlds within one process and the process id separates processes:
        // the second world of process 412 gets kvc412_2.
        static int made = 0;
        directory_ =
            std::string(temp) + "kvc" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++made);
        CreateDirectoryA(directory_.c_str(), nullptr);
    }
    ~Win32World() override {
        // Newest first, so a file recorded after its directory goes before it; RemoveDirectoryA
        // refuses a directory that still has entries.
        for (auto name = made_.rbegin(); name != made_.rend(); ++name) {
            const std::string at = path(*name);
            // DeleteFileA refuses a read-only file, so the attribute put_read_only sets is cleared
            // first.
            SetFileAttributesA(at.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(at.c_str())) RemoveDirectoryA(at.c_str());
        }
        RemoveDirectoryA(directory_.c_str());
    }
    std::string path(const std::string& name) const override { return directory_ + "\\" + name; }
    void put(const std::string& name, const std::string& bytes) override {
        remember(name);
        HANDLE h = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
        CloseHandle(h);
    }
    bool put_read_only(const std::string& name, const std::string& bytes) override {
        put(name, bytes);
        // Set only after the bytes are written, since a read-only file cannot be opened for
        // writing.
        return SetFileAttributesA(path(name).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
    }
    void make_directory(const std::string& name) override {
        remember(name);
        CreateDirectoryA(path(name).c_str(), nullptr);
    }
    std::string bytes(const std::string& name) const override {
        // Sharing write access lets the file be read while another handle still has it open for
        // writing, if that handle shares reading.
        HANDLE h = CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // Any failed open gives this text, which keeps it distinct from an empty file's empty
        // string.
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        std::string held;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) held.append(buffer, got);
        CloseHandle(h);
        return held;
    }
    ErrorNumbers errors() const override {
        return {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
                ERROR_SHARING_VIOLATION};
    }

private:
    // Every name a case may make, removed after it (the ones the platform
    // made as well as the world's own).
    void remember(const std::string& name) {
        for (const std::string& known : made_)
            if (known == name) return;
        made_.push_back(name);
    }

    std::string directory_;
    std::vector<std::string> made_ = {"RESULTS.DAT", "KORVANTE.LOG", "DIAGNOSTICS.LOG"};
};

}  // namespace

std::unique_ptr<World> make_world() { return std::make_unique<Win32World>(); }

}  // namespace contract
