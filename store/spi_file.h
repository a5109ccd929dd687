#pragma once

#include <string>
#include <string_view>

// The log file of refusal reports. Opened safely for appending (no link followed, a regular file
// of the running user's with one link, never blocking, created 0600); the text of one block is
// collected and reaches the file in a single write at Close, so concurrent writers never
// interleave inside a block.
class CSpiFile {
public:
    CSpiFile() = default;
    CSpiFile(const CSpiFile&) = delete;
    CSpiFile& operator=(const CSpiFile&) = delete;
    virtual ~CSpiFile();

    // false when the path cannot be opened safely; nothing is then written.
    bool Open(const std::string& path);
    void WriteString(std::string_view text);
    // Writes the collected text in one write and closes; false on a write error.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string pending_;
};

// The platform's temporary directory: $TMPDIR exactly as set (a trailing "/" included) when it
// is set and not empty, else "/tmp".
std::string TemporaryDirectory();
