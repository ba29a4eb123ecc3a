// SPDX-License-Identifier: MIT
#define FUSE_USE_VERSION 314

#include "power_cut_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace clockwren::test {

namespace fs = std::filesystem;

namespace {

// What mount() sets the landing back to: only names and bytes that were synced outlive a cut,
// until arm() picks another landing.
constexpr PowerCutFs::Landing kDefaultLanding = PowerCutFs::Landing::SyncedOnly;

// Valid only inside a FUSE callback: the context belongs to the request being served, and its
// private_data is the object that mount() hands to fuse_new.
PowerCutFs& self() {
    return *static_cast<PowerCutFs*>(fuse_get_context()->private_data);
}

// Also through a descriptor opened for writing only, and of a file already unlinked.
std::string readWhole(int written) {
    const int fd = ::open(("/proc/self/fd/" + std::to_string(written)).c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    if (fd < 0) {
        return bytes;
    }
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        // End of file and a read error both end the loop, so the caller gets the bytes read so
        // far. A failed open above gives an empty string.
        if (n <= 0) {
            ::close(fd);
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

const char* LandingName(PowerCutFs::Landing landing) {
    switch (landing) {
        case PowerCutFs::Landing::SyncedOnly:
            return "SyncedOnly";
        case PowerCutFs::Landing::NamesBeforeData:
            return "NamesBeforeData";
        case PowerCutFs::Landing::TornTail:
            return "TornTail";
        case PowerCutFs::Landing::ZeroTail:
            return "ZeroTail";
    }
    // Reached only by a value outside the enumerators, since each named landing returns from the
    // switch.
    return "?";
}

// The FUSE callbacks: each takes the one lock, so the operations are done (and answered) one at a
// time in the order they are counted.
struct PowerCutFs::Calls {
    using Lock = std::unique_lock<std::mutex>;

    // What this returns becomes private_data for the later callbacks, so it must hand back the
    // pointer fuse_new was given or self() would break.
    static void* init(fuse_conn_info*, fuse_config* config) {
        // An unlinked file that is still open is gone at once, not renamed to a hidden name
        // (which would be an operation of the file system's own).
        config->hard_remove = 1;
        // libfuse may now pass a null path for calls on an open handle, so those callbacks work
        // from the handle and ask pathOf() when they need a name.
        config->nullpath_ok = 1;
        config->use_ino = 0;
        // With zero timeouts the kernel does not rely on names or attributes it looked up earlier
        // but asks again, so it sees the state the callbacks keep.
        config->entry_timeout = 0;
        config->attr_timeout = 0;
        config->negative_timeout = 0;
        return fuse_get_context()->private_data;
    }

    static int getattr(const char* path, struct stat* st, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // With an open handle the descriptor is asked, which works for a null path and for a file
        // already unlinked. Looking at files is not counted, so it never uses up an operation
        // number.
        const int result = fi != nullptr ? ::fstat(handle(fi).fd, st) : ::lstat(f.real(path).c_str(), st);
        return result == 0 ? 0 : -errno;
    }

    static int access(const char* path, int mask) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        return ::access(f.real(path).c_str(), mask) == 0 ? 0 : -errno;
    }

    static int readlink(const char* path, char* buffer, size_t size) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // readlink(2) writes no terminator, so one byte of the buffer is kept for it; a longer
        // target is cut to fit.
        const ssize_t n = ::readlink(f.real(path).c_str(), buffer, size - 1);
        if (n < 0) {
            return -errno;
        }
        buffer[n] = '\0';
        return 0;
    }

    static int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
                       fuse_readdir_flags) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // The handle of a folder has no descriptor of its own (opendir stores -1), so the folder
        // is found again by name, from the path or, when that is null, from its node.
        DIR* dir = ::opendir(f.real(f.pathOf(path, handle(fi).inode).c_str()).c_str());
        if (dir == nullptr) {
            return -errno;
        }
        while (const dirent* entry = ::readdir(dir)) {
            // Offset 0 tells libfuse that the whole listing comes in this one call and that it
            // should do the buffering. A non-zero return means it takes no more entries.
            if (fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
                break;
            }
        }
        ::closedir(dir);
        return 0;
    }

    static int mkdir(const char* path, mode_t mode) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // Counting comes before the attempt, here and in the other changing calls, so an operation
        // that fails still takes a number and can be the one the cut falls on.
        const bool cut = f.count("mkdir", path);
        if (::mkdir(f.real(path).c_str(), mode) != 0) {
            return f.leave(lock, cut, -errno);
        }
        // The new folder is live only. After a SyncedOnly cut it exists only if its parent was
        // synced since, and its own entries need a sync of the folder itself.
        f.m_live[path] = f.newNode(true);
        return f.leave(lock, cut, 0);
    }

    static int unlink(const char* path) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const bool cut = f.count("unlink", path);
        if (::unlink(f.real(path).c_str()) != 0) {
            return f.leave(lock, cut, -errno);
        }
        // Only the live name goes. The node stays in m_nodes because the parent's durableEntries
        // may still point to it: without a sync of the parent, the cut brings the file back with
        // its last durable bytes.
        f.m_live.erase(path);
        return f.leave(lock, cut, 0);
    }

    static int rmdir(const char* path) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const bool cut = f.count("rmdir", path);
        if (::rmdir(f.real(path).c_str()) != 0) {
            return f.leave(lock, cut, -errno);
        }
        f.m_live.erase(path);
        return f.leave(lock, cut, 0);
    }

    static int rename(const char* from, const char* to, unsigned int flags) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // Other flags, such as an exchange of two names, are refused before they are counted,
        // because the bookkeeping below handles only a one-way move.
        if (flags != 0 && flags != RENAME_NOREPLACE) {
            return -EINVAL;
        }
        const bool cut = f.count("rename", from, to);
        // The check and the rename happen under one lock, so no other call through the mount can
        // make the target in between.
        if (flags == RENAME_NOREPLACE && ::access(f.real(to).c_str(), F_OK) == 0) {
            return f.leave(lock, cut, -EEXIST);
        }
        if (::rename(f.real(from).c_str(), f.real(to).c_str()) != 0) {
            return f.leave(lock, cut, -errno);
        }
        // The names under a renamed folder move with it; whatever stood at the target goes.
        const std::string fromPrefix = std::string(from) + "/";
        const std::string toPrefix = std::string(to) + "/";
        // Moved names wait in a map of their own, so the loop never meets a name it has just
        // added. Renaming /a to /b drops /b and /b/y, and turns /a and /a/x into /b and /b/x.
        // Neither parent's durableEntries change: after moving /a/f to /b/f, syncing only /b
        // leaves both names after the cut, and syncing only /a leaves neither.
        std::map<std::string, Inode> moved;
        for (auto it = f.m_live.begin(); it != f.m_live.end();) {
            if (it->first == to || it->first.starts_with(toPrefix)) {
                it = f.m_live.erase(it);
            } else if (it->first == from) {
                moved[to] = it->second;
                it = f.m_live.erase(it);
            } else if (it->first.starts_with(fromPrefix)) {
                moved[toPrefix + it->first.substr(fromPrefix.size())] = it->second;
                it = f.m_live.erase(it);
            } else {
                ++it;
            }
        }
        f.m_live.merge(moved);
        return f.leave(lock, cut, 0);
    }

    // With links refused, a node has at most one live name, which lets m_live map a path straight
    // to a node and pathOf() stop at its first match.
    static int link(const char*, const char*) { return -EPERM; }
    static int symlink(const char*, const char*) { return -EPERM; }

    // Modes, owners and times go straight to the backing file. They are neither counted nor kept
    // in the nodes, which hold names and contents.
    static int chmod(const char* path, mode_t mode, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const int result =
            fi != nullptr ? ::fchmod(handle(fi).fd, mode) : ::chmod(f.real(path).c_str(), mode);
        return result == 0 ? 0 : -errno;
    }

    static int chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const int result =
            fi != nullptr ? ::fchown(handle(fi).fd, uid, gid) : ::lchown(f.real(path).c_str(), uid, gid);
        return result == 0 ? 0 : -errno;
    }

    static int truncate(const char* path, off_t size, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // Through a handle the node is passed on, so count() keeps this file's pending writes
        // pending. By path it is 0, and all the thread's pending writes become reported.
        const bool cut =
            f.count("truncate", path, std::to_string(size), fi != nullptr ? handle(fi).inode : 0);
        const int result =
            fi != nullptr ? ::ftruncate(handle(fi).fd, size) : ::truncate(f.real(path).c_str(), size);
        if (result == 0) {
            f.cutBack(fi != nullptr ? handle(fi).inode : f.inodeAt(path), static_cast<std::size_t>(size));
        }
        return f.leave(lock, cut, result == 0 ? 0 : -errno);
    }

    static int utimens(const char* path, const struct timespec times[2], fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const int result = fi != nullptr
                               ? ::futimens(handle(fi).fd, times)
                               : ::utimensat(AT_FDCWD, f.real(path).c_str(), times, AT_SYMLINK_NOFOLLOW);
        return result == 0 ? 0 : -errno;
    }

    static int create(const char* path, mode_t mode, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const std::string real = f.real(path);
        const bool existed = ::access(real.c_str(), F_OK) == 0;
        // Opening a file that is already there changes no name, so only a real creation is
        // counted.
        const bool cut = existed ? false : f.count("create", path);
        const int fd = ::open(real.c_str(), fi->flags | O_CREAT, mode);
        if (fd < 0) {
            return f.leave(lock, cut, -errno);
        }
        // A new file gets a new node even when an unlinked one had the same name, so the old
        // durable bytes stay with the old node and are not taken for the new file's.
        if (!existed || f.m_live.count(path) == 0) {
            f.m_live[path] = f.newNode(false);
        }
        fi->fh = store(fd, f.m_live[path], (fi->flags & O_APPEND) != 0);
        return kept(fi, f.leave(lock, cut, 0));
    }

    static int open(const char* path, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        // An open that empties the file is a truncate.
        const bool cut = (fi->flags & O_TRUNC) != 0 && f.count("truncate", path, "0");
        // Making files is left to create(); O_EXCL has to go too, or opening an existing file
        // could be refused.
        const int fd = ::open(f.real(path).c_str(), fi->flags & ~(O_CREAT | O_EXCL));
        if (fd < 0) {
            return f.leave(lock, cut, -errno);
        }
        const auto it = f.m_live.find(path);
        if ((fi->flags & O_TRUNC) != 0) {
            f.cutBack(f.inodeAt(path), 0);
        }
        // Node 0 means that the path is not tracked: reads and writes still work, but nothing is
        // recorded for the file.
        fi->fh = store(fd, it != f.m_live.end() ? it->second : 0, (fi->flags & O_APPEND) != 0);
        return kept(fi, f.leave(lock, cut, 0));
    }

    static int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const ssize_t n = ::pread(handle(fi).fd, buffer, size, offset);
        return n >= 0 ? static_cast<int>(n) : -errno;
    }

    static int write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const Handle& h = handle(fi);
        // The bytes are copied into the log and the pending list before they are written, and the
        // name comes from the node when the path is null.
        const bool cut = f.count("write", f.pathOf(path, h.inode).c_str(), std::string(data, size), h.inode);
        // An appending handle lets the backing file choose the place, at its current end, instead
        // of trusting the offset sent with the request.
        const ssize_t n = h.append ? ::write(h.fd, data, size) : ::pwrite(h.fd, data, size, offset);
        return f.leave(lock, cut, n >= 0 ? static_cast<int>(n) : -errno);
    }

    static int statfs(const char* path, struct statvfs* st) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        return ::statvfs(f.real(path).c_str(), st) == 0 ? 0 : -errno;
    }

    // Closing a descriptor syncs nothing, so it neither counts as an operation nor makes any bytes
    // durable.
    static int flush(const char*, fuse_file_info*) { return 0; }

    // Skips enter() on purpose of the lock alone: closing goes on after a cut without waiting for
    // release(). It also serves releasedir, whose handles have no descriptor.
    static int release(const char*, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        f.forget(reinterpret_cast<Handle*>(fi->fh));
        return 0;
    }

    // The data-only flag is ignored, so fdatasync is treated like fsync. Only contents become
    // durable here; the file's name needs a sync of its folder.
    static int fsync(const char* path, int, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const Handle& h = handle(fi);
        const bool cut = f.count("fsync", f.pathOf(path, h.inode).c_str(), {}, h.inode);
        if (::fsync(h.fd) != 0) {
            return f.leave(lock, cut, -errno);
        }
        if (h.inode != 0) {
            Node& node = f.m_nodes[h.inode];
            // The snapshot is the whole file as it stands, including bytes written through other
            // handles. Anything cut off earlier is now part of it, so cutBackTo starts afresh.
            node.durableData = readWhole(h.fd);
            node.cutBackTo = std::string::npos;
            // The program hears of this fsync only when it is not the one the power goes after.
            if (!cut) {
                node.acknowledged = node.durableData;
            }
        }
        return f.leave(lock, cut, 0);
    }

    static int opendir(const char* path, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        struct stat st;
        if (::stat(f.real(path).c_str(), &st) != 0) {
            return -errno;
        }
        if (!S_ISDIR(st.st_mode)) {
            return -ENOTDIR;
        }
        const auto it = f.m_live.find(path);
        fi->fh = store(-1, it != f.m_live.end() ? it->second : 0, false);
        return 0;
    }

    static int releasedir(const char* path, fuse_file_info* fi) { return release(path, fi); }

    static int fsyncdir(const char* path, int, fuse_file_info* fi) {
        PowerCutFs& f = self();
        Lock lock(f.m_mutex);
        if (!f.enter(lock)) {
            return -EIO;
        }
        const Inode inode = handle(fi).inode;
        const std::string where = f.pathOf(path, inode);
        const bool cut = f.count("fsyncdir", where.c_str());
        // The failure comes after counting, so a refused sync still has its place in the log and
        // can be cut, but it leaves the durable entries as they were.
        if (f.m_folderSyncError != 0) {
            return f.leave(lock, cut, -f.m_folderSyncError);
        }
        // The folder may have been removed, or its name given to another, since it was opened.
        // Entries are recorded only while the name still belongs to this handle's node.
        if (inode != 0 && f.m_live.count(where) != 0 && f.m_live.at(where) == inode) {
            f.m_nodes[inode].durableEntries = f.liveEntries(where);
        }
        return f.leave(lock, cut, 0);
    }

    // A failed open is never released by the kernel: its handle goes here.
    static int kept(fuse_file_info* fi, int result) {
        if (result != 0) {
            self().forget(reinterpret_cast<Handle*>(fi->fh));
        }
        return result;
    }

    // Called with the lock held.
    static std::uint64_t store(int fd, Inode inode, bool append) {
        auto* h = new Handle{fd, inode, append};
        self().m_handles.insert(h);
        return reinterpret_cast<std::uint64_t>(h);
    }
    static const Handle& handle(const fuse_file_info* fi) { return *reinterpret_cast<const Handle*>(fi->fh); }
};

PowerCutFs::PowerCutFs(fs::path backing, fs::path mountPoint)
    : m_backing(std::move(backing)), m_mountPoint(std::move(mountPoint)) {}

// release() has to come first: a callback still waiting for it would keep its worker busy, and
// unmount() would wait for the loop thread without end.
PowerCutFs::~PowerCutFs() {
    release();
    unmount();
}

// Paths from FUSE start with a slash, so plain joining works: with backing /tmp/b, /a/f becomes
// /tmp/b/a/f. A null path gives the backing folder itself.
std::string PowerCutFs::real(const char* path) const {
    return m_backing.string() + (path != nullptr ? path : "");
}

// Numbers start at 1 after mount(), which leaves 0 free to mean no node.
PowerCutFs::Inode PowerCutFs::newNode(bool folder) {
    const Inode inode = m_next++;
    m_nodes[inode].folder = folder;
    return inode;
}

// What lies in the backing folder at mount time counts as already synced: names go into both the
// live and the durable maps, and contents are durable and acknowledged from the start.
void PowerCutFs::scan(const std::string& path, Inode folder) {
    for (const auto& entry : fs::directory_iterator(m_backing.string() + path)) {
        const std::string name = entry.path().filename().string();
        const std::string child = (path == "/" ? "" : path) + "/" + name;
        const bool isFolder = entry.is_directory() && !entry.is_symlink();
        const Inode inode = newNode(isFolder);
        m_live[child] = inode;
        m_nodes[folder].durableEntries[name] = inode;
        if (isFolder) {
            scan(child, inode);
        } else {
            m_nodes[inode].durableData = readWhole(entry.path());
            m_nodes[inode].acknowledged = m_nodes[inode].durableData;
        }
    }
}

PowerCutFs::Inode PowerCutFs::inodeAt(const char* path) const {
    const auto it = m_live.find(path);
    return it == m_live.end() ? 0 : it->second;
}

// Keeps the smallest size since the last sync, because bytes once cut off are gone even if the
// file grows again. Synced at 10 bytes, cut to 4 and grown to 7, it still has only 4 old bytes.
void PowerCutFs::cutBack(Inode inode, std::size_t size) {
    if (inode != 0) {
        m_nodes[inode].cutBackTo = std::min(m_nodes[inode].cutBackTo, size);
    }
}

std::string PowerCutFs::pathOf(const char* path, Inode inode) const {
    if (path != nullptr) {
        return path;
    }
    for (const auto& [name, node] : m_live) {
        if (node == inode) {
            return name;
        }
    }
    return "(unlinked)";
}

// The map is sorted, so the names below a folder lie together from the prefix on. For /a, the
// names /a/x and /a/b/y yield only x; b appears through its own entry /a/b. The final slash of the
// prefix keeps /ab out.
std::map<std::string, PowerCutFs::Inode> PowerCutFs::liveEntries(const std::string& folder) const {
    std::map<std::string, Inode> entries;
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (auto it = m_live.lower_bound(prefix); it != m_live.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) {
            entries[rest] = it->second;
        }
    }
    return entries;
}

// Starts from a clean record each time, so arm() and holdAfter() must be called after it: the cut
// number, the landing and the hold are reset here. On failure it returns false with the reason in
// why.
bool PowerCutFs::mount(std::string& why) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "/dev/fuse: " + std::string(std::strerror(errno));
        return false;
    }
    std::error_code error;
    fs::create_directories(m_mountPoint, error);
    m_nodes.clear();
    m_live.clear();
    m_log.clear();
    m_unreported.clear();
    m_next = 1;
    m_cut = false;
    m_released = false;
    m_cutAfter = 0;
    m_landing = kDefaultLanding;
    m_holdWhat.clear();
    m_holdReached = false;
    m_heldThread = 0;
    m_failedThread = 0;
    const Inode root = newNode(true);
    m_live["/"] = root;
    scan("/", root);

    // One table serves all instances; the callbacks find theirs through self().
    static const fuse_operations ops = [] {
        fuse_operations o{};
        o.getattr = &Calls::getattr;
        o.readlink = &Calls::readlink;
        o.mkdir = &Calls::mkdir;
        o.unlink = &Calls::unlink;
        o.rmdir = &Calls::rmdir;
        o.symlink = &Calls::symlink;
        o.rename = &Calls::rename;
        o.link = &Calls::link;
        o.chmod = &Calls::chmod;
        o.chown = &Calls::chown;
        o.truncate = &Calls::truncate;
        o.open = &Calls::open;
        o.read = &Calls::read;
        o.write = &Calls::write;
        o.statfs = &Calls::statfs;
        o.flush = &Calls::flush;
        o.release = &Calls::release;
        o.fsync = &Calls::fsync;
        o.opendir = &Calls::opendir;
        o.readdir = &Calls::readdir;
        o.releasedir = &Calls::releasedir;
        o.fsyncdir = &Calls::fsyncdir;
        o.init = &Calls::init;
        o.access = &Calls::access;
        o.create = &Calls::create;
        o.utimens = &Calls::utimens;
        return o;
    }();
    // "-o fsname": how the mount shows in /proc/mounts, for whoever looks.
    const char* argv[] = {"power-cut-fs", "-o", "fsname=power-cut-fs,subtype=powercut", nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    m_fuse = fuse_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);
    if (m_fuse == nullptr) {
        why = "fuse_new failed";
        return false;
    }
    if (fuse_mount(m_fuse, m_mountPoint.c_str()) != 0) {
        why = "mounting FUSE on " + m_mountPoint.string() + " was refused (see the log above)";
        fuse_destroy(m_fuse);
        m_fuse = nullptr;
        return false;
    }
    m_mounted = true;
    m_loop = std::thread([this] {
        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(config, 0);
        // A callback waiting in enter() or leave() occupies its worker, so others are needed to
        // serve the remaining threads. The lock still lets only one operation run at a time.
        fuse_loop_cfg_set_max_threads(config, 16);
        fuse_loop_mt(m_fuse, config);
        fuse_loop_cfg_destroy(config);
    });
    return true;
}

// Clearing the log restarts the numbering, so cutAfter counts from this call: 3 cuts after the
// third changing operation from now, and 0 never cuts.
void PowerCutFs::arm(std::size_t cutAfter, Landing landing) {
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_cutAfter = cutAfter;
    m_landing = landing;
}

// Takes a positive errno value, which fsyncdir negates for FUSE; 0 lets folder syncs work again.
void PowerCutFs::failFolderSyncs(int error) {
    std::lock_guard lock(m_mutex);
    m_folderSyncError = error;
}

void PowerCutFs::cutNow() {
    std::lock_guard lock(m_mutex);
    // Writes still pending have already run, so they are handed over as reported before the cut.
    // From then on enter() stops new operations.
    for (auto& [thread, pending] : m_unreported) {
        for (auto& [inode, bytes] : pending) {
            m_nodes[inode].reportedWrites.push_back(std::move(bytes));
        }
    }
    m_unreported.clear();
    m_cut = true;
    m_changed.notify_all();
}

// Returns at once if the cut has already come, and false if the deadline passes first.
bool PowerCutFs::waitForCut(int deadlineMs) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(deadlineMs), [this] { return m_cut; });
}

bool PowerCutFs::cutReached() const {
    std::lock_guard lock(m_mutex);
    return m_cut;
}

// Wakes the operations waiting after a cut, which then answer with an I/O error. The flag stays
// set until the next mount(), so later calls fail without waiting.
void PowerCutFs::release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

void PowerCutFs::unmount() {
    if (!m_mounted) {
        return;
    }
    // The loop thread must be joined before fuse_destroy, as it uses m_fuse until it ends. After
    // the join no callback runs, so the rest works without the lock. Waiting operations have to be
    // released beforehand or the join would not return.
    fuse_exit(m_fuse);
    fuse_unmount(m_fuse);
    m_loop.join();
    fuse_destroy(m_fuse);
    m_fuse = nullptr;
    m_mounted = false;
    // Files the killed programs had open, whose release never came before the unmount.
    while (!m_handles.empty()) {
        forget(*m_handles.begin());
    }
    // Without a cut the backing folder already holds everything written and stays as it is.
    if (!m_cut) {
        return;
    }
    // NamesBeforeData stops after this step: all live names land, but contents stay at their last
    // sync, so a file never synced appears empty.
    if (m_landing != Landing::SyncedOnly) {
        landAll();
    }
    if (m_landing == Landing::TornTail || m_landing == Landing::ZeroTail) {
        landTails();
    }
    // The disk after the cut, made beside the folder and then put in its place.
    fs::path landed = m_backing;
    // += lengthens the last name instead of going into the folder: /tmp/b becomes /tmp/b.landed.
    // landTails() has to run before the old folder is removed, because it reads the live bytes
    // from there.
    landed += ".landed";
    fs::remove_all(landed);
    fs::create_directories(landed);
    materialize(m_live.at("/"), landed);
    fs::remove_all(m_backing);
    fs::rename(landed, m_backing);
}

void PowerCutFs::landAll() {
    for (const auto& [path, inode] : m_live) {
        if (m_nodes[inode].folder) {
            m_nodes[inode].durableEntries = liveEntries(path);
        }
    }
}

void PowerCutFs::landTails() {
    for (const auto& [path, inode] : m_live) {
        Node& node = m_nodes[inode];
        if (node.folder) {
            continue;
        }
        // The file's size lands: what it was cut back to, then what was added after the bytes
        // that stayed. A file written over within its synced bytes keeps them.
        const std::string live = readWhole(m_backing / path.substr(1));
        const std::string kept =
            node.durableData.substr(0, std::min(node.durableData.size(), node.cutBackTo));
        // If the kept bytes were themselves written over, no tail can be told apart, and the file
        // stays at its last synced contents.
        if (!live.starts_with(kept)) {
            continue;
        }
        // Synced at 10 bytes, cut to 4 and grown to 7, a file has 4 kept bytes and a tail of 3.
        // TornTail lands 4 + 3 / 2 = 5 bytes, while ZeroTail lands the 4 and three zero bytes. A
        // tail of one byte lands whole.
        const std::size_t tail = live.size() - kept.size();
        if (m_landing == Landing::TornTail) {
            node.durableData = live.substr(0, kept.size() + (tail <= 1 ? tail : tail / 2));
        } else {
            node.durableData = kept + std::string(tail, '\0');
        }
    }
}

// Builds the tree from durable entries alone, so a file with synced bytes but no durable name is
// not written. Nodes are never dropped between mounts, which is why at() finds even those unlinked
// since.
void PowerCutFs::materialize(Inode folder, const fs::path& at) const {
    for (const auto& [name, inode] : m_nodes.at(folder).durableEntries) {
        const Node& node = m_nodes.at(inode);
        if (node.folder) {
            fs::create_directory(at / name);
            materialize(inode, at / name);
        } else {
            std::ofstream out(at / name, std::ios::binary);
            out << node.durableData;
        }
    }
}

// Leaving the set decides who frees: a handle already forgotten is passed over without being
// touched.
void PowerCutFs::forget(Handle* handle) {
    if (m_handles.erase(handle) == 0) {
        return;
    }
    if (handle->fd >= 0) {
        ::close(handle->fd);
    }
    delete handle;
}

// Works once, for the next counted operation with exactly this kind and path (for a rename, the
// old path). That operation is done and answered; its thread stops at the next call that goes
// through enter().
void PowerCutFs::holdAfter(std::string what, std::string path) {
    std::lock_guard lock(m_mutex);
    m_holdWhat = std::move(what);
    m_holdPath = std::move(path);
    m_holdReached = false;
}

bool PowerCutFs::holdReached() const {
    std::lock_guard lock(m_mutex);
    return m_holdReached;
}

// Both fields change under the lock before the wake-up, so the woken thread sees at once whether
// to fail. With failIt, its waiting call returns an I/O error without being carried out.
void PowerCutFs::letGo(bool failIt) {
    std::lock_guard lock(m_mutex);
    m_failedThread = failIt ? m_heldThread : 0;
    m_heldThread = 0;
    m_changed.notify_all();
}

std::size_t PowerCutFs::operations() const {
    std::lock_guard lock(m_mutex);
    return m_log.size();
}

std::vector<PowerCutFs::Operation> PowerCutFs::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

// Looks the file up by its present name, so the writes follow a rename, and an unlinked file gives
// an empty list.
std::vector<std::string> PowerCutFs::reportedWrites(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_live.find(path);
    return it == m_live.end() ? std::vector<std::string>{} : m_nodes.at(it->second).reportedWrites;
}

std::optional<std::string> PowerCutFs::acknowledged(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_live.find(path);
    if (it == m_live.end()) {
        return std::nullopt;
    }
    return m_nodes.at(it->second).acknowledged;
}

bool PowerCutFs::count(const char* what, const char* path, std::string detail, Inode inode) {
    // A write is reported done once the thread that made it goes on to anything but the same
    // file's own writes and syncs: its call has returned, whatever the program did about a sync.
    const std::string_view kind = what;
    const bool sameFile = inode != 0 && (kind == "write" || kind == "fsync" || kind == "truncate");
    auto& pending = m_unreported[fuse_get_context()->pid];
    // If a thread writes /f, syncs it and then creates /g, the write to /f becomes reported at the
    // create. A second write to /f through a handle would have left it pending.
    for (auto it = pending.begin(); it != pending.end();) {
        if (!sameFile || it->first != inode) {
            m_nodes[it->first].reportedWrites.push_back(std::move(it->second));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    if (kind == "write" && inode != 0) {
        // Added after the loop, so the write cannot report itself, and before detail is moved into
        // the log below.
        pending.emplace_back(inode, detail);
    }
    m_log.push_back({m_log.size() + 1, what, path, std::move(detail)});
    if (!m_holdWhat.empty() && kind == m_holdWhat && m_holdPath == path) {
        m_holdWhat.clear();
        m_holdReached = true;
        m_heldThread = fuse_get_context()->pid;
        m_changed.notify_all();
    }
    // True for exactly one operation, the one whose number equals cutAfter. The caller still
    // carries it out and passes the answer to leave().
    return m_cutAfter != 0 && m_log.size() == m_cutAfter;
}

// Callbacks call this before touching any file. The hold is checked first, then the single failure
// letGo() may have ordered, then the cut. Waiting gives up the lock, so other threads go on
// meanwhile. False means that nothing was done and the callback must answer with an I/O error.
bool PowerCutFs::enter(std::unique_lock<std::mutex>& lock) {
    const long thread = fuse_get_context()->pid;
    if (m_heldThread != 0 && thread == m_heldThread) {
        m_changed.wait(lock, [&] { return m_heldThread != thread || m_released; });
    }
    if (m_failedThread != 0 && thread == m_failedThread) {
        m_failedThread = 0;
        return false;
    }
    if (!m_cut) {
        return true;
    }
    m_changed.wait(lock, [this] { return m_released; });
    return false;
}

// The wait gives up the lock, so other operations can arrive, but they find m_cut set and stop in
// enter(). The real result is dropped even if the operation failed.
int PowerCutFs::leave(std::unique_lock<std::mutex>& lock, bool cutNow, int result) {
    if (!cutNow) {
        return result;
    }
    // Done, but the program never hears of it: the power is gone.
    m_cut = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
    return -EIO;
}

}  // namespace clockwren::test
