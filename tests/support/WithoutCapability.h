#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Tests run as root on CI, and root may do what an operator's account may not: write into
// read-only folders (CAP_DAC_OVERRIDE), give files away (CAP_CHOWN). For the life of this object
// the process's effective capabilities lack the one given, so the system refuses as it would
// refuse an operator.
class WithoutCapability {
public:
    explicit WithoutCapability(unsigned capability) : bit_(1u << capability) { set(false); }
    ~WithoutCapability() { set(true); }

private:
    void set(bool on) const {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        if (on)
            data[0].effective |= data[0].permitted & bit_;
        else
            data[0].effective &= ~bit_;
        ::syscall(SYS_capset, &header, data);
    }

    unsigned bit_;
};

// The file modes hold for root too.
class WithoutFileAccessOverride : public WithoutCapability {
public:
    WithoutFileAccessOverride() : WithoutCapability(CAP_DAC_OVERRIDE) {}
};
