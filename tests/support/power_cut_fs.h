// SPDX-License-Identifier: MIT
#pragma once

// A file system for the power-cut tests (FUSE, in the test's own process). Every call passes
// through to a folder beneath it, and beside that it keeps what a disk would still hold if the
// power went now: data written but not synced is held back, and a name made, renamed or removed
// counts only once its folder is synced. Told to cut after the N-th operation, it holds every
// call from then on; once the test has killed the programs it lets them fail, and at the unmount
// the folder beneath is left holding only what had landed.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct fuse;

namespace clockwren::test {

class PowerCutFs {
public:
    // What reaches the disk at a cut, of what the programs had not yet synced.
    enum class Landing {
        SyncedOnly,       // nothing: only synced data and synced folders
        NamesBeforeData,  // every name change lands, no unsynced data: a rename before its data
        // Every name change lands, and so does every change of a file's size (a truncate too),
        // and of the bytes written after a file's last sync the first half (a single byte whole):
        // a torn write, as a disk that had written some of the file's blocks leaves it.
        TornTail,
        // Every name change and size lands, but none of the bytes written after a file's last
        // sync: zeros in their place, as a file system that logs sizes and not data.
        ZeroTail,
    };

    // One counted operation: a write, truncate, fsync, folder sync, create, mkdir, rename,
    // unlink or rmdir, with the path it was made on (relative to the mount point).
    struct Operation {
        std::size_t number = 0;
        std::string what;
        std::string path;
        std::string detail;  // a write's bytes, a rename's target
    };

    PowerCutFs(std::filesystem::path backing, std::filesystem::path mountPoint);
    PowerCutFs(const PowerCutFs&) = delete;
    PowerCutFs& operator=(const PowerCutFs&) = delete;
    ~PowerCutFs();

    // Mounts; false with the system's reason when FUSE is refused here. What the folder beneath
    // holds at the mount counts as on disk.
    bool mount(std::string& why);
    // Counts from zero again; the power goes after operation cutAfter (0: never).
    void arm(std::size_t cutAfter, Landing landing);
    // The power goes now, with the programs idle: every call they made has returned.
    void cutNow();
    // Every folder sync from now on fails with error (an errno; 0: they work again), as on a file
    // system that cannot sync folders (EINVAL) or whose disk fails (EIO).
    void failFolderSyncs(int error);
    // Waits until the cut is reached (true) or the deadline passes.
    bool waitForCut(int deadlineMs);
    bool cutReached() const;
    // Lets the calls held since the cut fail. Kill the programs first: they must not go on.
    void release();
    // Unmounts; after a cut the folder beneath then holds exactly what had landed.
    void unmount();

    // Stops the thread of the programs that next makes the operation what on path at its call after
    // that one, before it is made, until letGo(): another program's operations then come between.
    void holdAfter(std::string what, std::string path);
    // That operation was made: its thread stops at its next call (or makes none).
    bool holdReached() const;
    // The stopped call goes on; with failIt it fails unmade, as for a program killed where it stood.
    void letGo(bool failIt = false);

    std::size_t operations() const;
    std::vector<Operation> log() const;
    // The file's bytes as of the last fsync of it that returned to the program (at the mount:
    // what it held then); nothing when there is no such file now.
    std::optional<std::string> acknowledged(const std::string& path) const;
    // The bytes of each write to the file since the mount that returned to the program: the thread
    // that made it went on to another operation before the cut.
    std::vector<std::string> reportedWrites(const std::string& path) const;

    // Served by the FUSE callbacks; each returns 0 or -errno.
    struct Calls;

private:
    friend struct Calls;
    using Inode = std::uint64_t;
    struct Node {
        bool folder = false;
        std::map<std::string, Inode> durableEntries;  // a folder's names on disk
        std::string durableData;                      // a file's bytes on disk
        std::string acknowledged;                     // as of the last fsync that returned
        std::vector<std::string> reportedWrites;      // writes the program went on from
        // The shortest the file was cut back to since its last sync (a truncate, an open that
        // empties it); npos: not cut back.
        std::size_t cutBackTo = std::string::npos;
    };
    struct Handle {
        int fd = -1;
        Inode inode = 0;
        bool append = false;
    };

    std::string real(const char* path) const;
    Inode newNode(bool folder);
    void scan(const std::string& path, Inode folder);
    Inode inodeAt(const char* path) const;
    // Notes that the file was cut back to size since its last sync.
    void cutBack(Inode inode, std::size_t size);
    // The path the programs see for a node, when the call came without one.
    std::string pathOf(const char* path, Inode inode) const;
    std::map<std::string, Inode> liveEntries(const std::string& folder) const;
    // Counts an operation; true when it is the one the power goes after.
    bool count(const char* what, const char* path, std::string detail = {}, Inode inode = 0);
    // At the start of every call: holds it while the power is cut. False: fail it.
    bool enter(std::unique_lock<std::mutex>& lock);
    // After a counted operation was done: the cut, when it was the one.
    int leave(std::unique_lock<std::mutex>& lock, bool cutNow, int result);
    void landAll();
    // What of each file's unsynced tail lands, by the landing (called at the unmount).
    void landTails();
    // Closes and frees a handle of an open file or folder.
    void forget(Handle* handle);
    void materialize(Inode folder, const std::filesystem::path& at) const;

    std::filesystem::path m_backing;
    std::filesystem::path m_mountPoint;
    struct fuse* m_fuse = nullptr;
    std::thread m_loop;
    bool m_mounted = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Inode, Node> m_nodes;
    std::set<Handle*> m_handles;
    std::map<std::string, Inode> m_live;  // "/work/IN-OUT.txt" -> its node, as the programs see it
    Inode m_next = 1;
    std::size_t m_cutAfter = 0;
    Landing m_landing = Landing::SyncedOnly;
    std::vector<Operation> m_log;
    // Per thread of the programs: its writes not yet known to have returned, by node.
    std::map<long, std::vector<std::pair<Inode, std::string>>> m_unreported;
    bool m_cut = false;
    bool m_released = false;
    int m_folderSyncError = 0;
    // holdAfter(): the operation looked for, then the thread stopped at its next call.
    std::string m_holdWhat;
    std::string m_holdPath;
    bool m_holdReached = false;
    long m_heldThread = 0;
    long m_failedThread = 0;  // its next call fails unmade
};

const char* LandingName(PowerCutFs::Landing landing);

}  // namespace clockwren::test
