#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Tests of read-only files and folders mean nothing to root, which CI runs as: root writes
// anywhere. While an object of this class lives, the calling thread gives up the capabilities
// that let root pass over file permissions, and takes them back at the end of the scope.
class EnforcedPermissions {
public:
    EnforcedPermissions()
    {
        if (::geteuid() != 0) {
            m_enforced = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        const unsigned bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        reduced[0].effective &= ~bypass;
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
        m_enforced = m_dropped;
    }
    ~EnforcedPermissions()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    EnforcedPermissions(const EnforcedPermissions &) = delete;
    EnforcedPermissions &operator=(const EnforcedPermissions &) = delete;

    // False when root could not give up its capabilities: skip the test then.
    bool enforced() const { return m_enforced; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
    bool m_enforced = false;
};
