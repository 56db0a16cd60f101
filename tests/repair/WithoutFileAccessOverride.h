#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Tests run as root on CI, and root writes into read-only folders. For the life of this object
// the process's effective capabilities lack CAP_DAC_OVERRIDE, so file modes hold for it too.
class WithoutFileAccessOverride {
public:
    WithoutFileAccessOverride() { setOverride(false); }
    ~WithoutFileAccessOverride() { setOverride(true); }

private:
    static void setOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        if (on)
            data[0].effective |= data[0].permitted & bit;
        else
            data[0].effective &= ~bit;
        ::syscall(SYS_capset, &header, data);
    }
};
