/*
 * Finds a DS2490 among the attached USB devices, claims its interface and carries control, bulk
 * and interrupt transfers over it. Open sorts the candidates, picks one by number, port path or
 * serial number, and leaves the libusb context and device handle in the object, whose destructor
 * gives them back. Failures while opening become TAdapterError with a readable reason, while
 * failures of a later transfer become TUsbError with a kind that callers can tell apart. The
 * transfer methods use Handle without checking it, so they rely on Open having succeeded.
 */
#include "onewire/LibusbTransport.h"

#include "onewire/DS2490.h"
#include "onewire/SerialPort.h"

#include <libusb.h>

#include <algorithm>
#include <cctype>
#include <tuple>
#include <vector>

namespace vantrel::onewire {

namespace {

// Request type of the chip's commands: vendor request to the device, host to device.
constexpr uint8_t VendorOut = 0x40;

const char* const PermissionHint =
    "give your user access with the udev rule for 04fa:2490 in docs/hardware.md";
const char* const ModuleHint =
    "the kernel's ds2490 module holds the adapter and may not be detached by this user: "
    "unload it for this run (sudo modprobe -r ds2490) or blacklist it "
    "(\"blacklist ds2490\" in /etc/modprobe.d/), see docs/hardware.md";

[[noreturn]] void NotAvailable(const std::string& Reason) {
    throw TAdapterError(linkPortNotAvailable, Reason);
}

// Takes a nonzero libusb code. Stall, timeout and a vanished device keep a kind of their own;
// whatever else libusb reports becomes Io, with its text as the reason.
[[noreturn]] void Failed(int Code) {
    const std::string Reason = libusb_strerror(Code);
    switch (Code) {
    case LIBUSB_ERROR_PIPE:
        throw TUsbError(TUsbFailure::Stall, Reason);
    case LIBUSB_ERROR_TIMEOUT:
        throw TUsbError(TUsbFailure::Timeout, Reason);
    case LIBUSB_ERROR_NO_DEVICE:
        throw TUsbError(TUsbFailure::NoDevice, Reason);
    default:
        throw TUsbError(TUsbFailure::Io, Reason);
    }
}

// Device is borrowed from libusb's device list, so a candidate is usable only until that list is
// freed at the end of Open.
struct TCandidate {
    libusb_device* Device;
    int Bus;
    std::vector<uint8_t> Ports;
    std::string Path; // "1-1.4"
};

// Bus 1 with ports {1, 4} gives "1-1.4"; a device without port numbers gives just "1-".
std::string PathOf(int Bus, const std::vector<uint8_t>& Ports) {
    std::string Path = std::to_string(Bus) + "-";
    for (size_t i = 0; i < Ports.size(); ++i)
        Path += (i ? "." : "") + std::to_string(Ports[i]);
    return Path;
}

// Needs an open handle because the string is read from the device itself. An empty result covers
// both a device without a serial number (index 0) and a failed read.
std::string SerialOf(libusb_device_handle* Handle, libusb_device* Device) {
    libusb_device_descriptor D{};
    unsigned char Text[128] = {};
    if (libusb_get_device_descriptor(Device, &D) != 0 || D.iSerialNumber == 0)
        return "";
    const int N = libusb_get_string_descriptor_ascii(Handle, D.iSerialNumber, Text, sizeof Text);
    return N > 0 ? std::string(reinterpret_cast<char*>(Text), static_cast<size_t>(N)) : "";
}

// The empty check matters because all_of is true for an empty range. Taking unsigned char keeps
// isdigit defined for bytes above 127.
bool AllDigits(const std::string& S) {
    return !S.empty() &&
           std::all_of(S.begin(), S.end(), [](unsigned char C) { return std::isdigit(C) != 0; });
}

// Tests the shape only: "1-1.4" passes, "-1" and "1-" do not. Whether such a port exists is found
// out by comparing with the candidates' paths.
bool IsPortPath(const std::string& S) {
    const size_t Dash = S.find('-');
    return Dash != std::string::npos && Dash > 0 && AllDigits(S.substr(0, Dash)) &&
           Dash + 1 < S.size() &&
           std::all_of(S.begin() + static_cast<std::ptrdiff_t>(Dash) + 1, S.end(),
                       [](unsigned char C) { return std::isdigit(C) || C == '.'; });
}

} // namespace

std::shared_ptr<TLibusbTransport> TLibusbTransport::Open(const std::string& Selector) {
    // Created before anything is acquired, so that a throw further down runs the destructor, which
    // returns whatever has been stored in Link by then.
    std::shared_ptr<TLibusbTransport> Link(new TLibusbTransport);
    if (const int R = libusb_init(&Link->Context); R != 0) {
        // Keeps the destructor from calling libusb_exit for a context that was never set up.
        Link->Context = nullptr;
        NotAvailable(std::string("no DS2490 found (USB is not available: ") + libusb_strerror(R) +
                     ")");
    }
    libusb_device** List = nullptr;
    // A negative Count is an error code: the loop then does not run and List stays null, which the
    // guard below allows for.
    const ssize_t Count = libusb_get_device_list(Link->Context, &List);
    std::vector<TCandidate> Adapters;
    for (ssize_t i = 0; i < Count; ++i) {
        libusb_device_descriptor D{};
        if (libusb_get_device_descriptor(List[i], &D) != 0 || D.idVendor != ds2490::VendorId ||
            D.idProduct != ds2490::ProductId)
            continue;
        uint8_t Ports[8] = {};
        // N is negative when the ports cannot be read; max turns that into an empty port list
        // instead of a bad range.
        const int N = libusb_get_port_numbers(List[i], Ports, sizeof Ports);
        TCandidate C{List[i], libusb_get_bus_number(List[i]),
                     std::vector<uint8_t>(Ports, Ports + std::max(N, 0)), ""};
        C.Path = PathOf(C.Bus, C.Ports);
        Adapters.push_back(std::move(C));
    }
    // Compares ports as numbers, so port 2 comes before port 10, which sorting the path texts
    // would reverse. The selector "N" counts in this order.
    std::sort(Adapters.begin(), Adapters.end(), [](const TCandidate& A, const TCandidate& B) {
        return std::tie(A.Bus, A.Ports) < std::tie(B.Bus, B.Ports);
    });
    // Frees the list on return and on throw. The 1 also drops the list's reference to each device;
    // an opened handle holds its own, so the chosen adapter outlives the list.
    struct TListGuard {
        libusb_device** List;
        ~TListGuard() {
            if (List)
                libusb_free_device_list(List, 1);
        }
    } Guard{List};

    std::string Attached;
    for (const TCandidate& C : Adapters)
        Attached += (Attached.empty() ? "" : ", ") + C.Path;
    if (Adapters.empty())
        NotAvailable("no DS2490 found (no USB device 04fa:2490 is attached)");
    const std::string Among = " (attached: " + Attached + ")";

    // Returns a handle the caller must store in Link or close; a failure throws, so the result
    // needs no null check.
    auto OpenDevice = [&](const TCandidate& C) {
        libusb_device_handle* H = nullptr;
        if (const int R = libusb_open(C.Device, &H); R != 0) {
            NotAvailable("DS2490 at USB " + C.Path + ": " + libusb_strerror(R) +
                         (R == LIBUSB_ERROR_ACCESS ? std::string(" (") + PermissionHint + ")"
                                                   : std::string()));
        }
        return H;
    };

    const TCandidate* Chosen = nullptr;
    // The selector's shape decides how it is read: digits alone are a position, digits with a dash
    // a port path, and only other text is compared with serial numbers.
    if (AllDigits(Selector)) {
        const size_t Index = std::stoul(Selector);
        // Positions start at 1. Refusing 0 here keeps Index - 1 from wrapping around.
        if (Index < 1 || Index > Adapters.size())
            NotAvailable("no DS2490 found as USB" + Selector + Among);
        Chosen = &Adapters[Index - 1];
        Link->Handle = OpenDevice(*Chosen);
    } else if (IsPortPath(Selector)) {
        for (const TCandidate& C : Adapters)
            if (C.Path == Selector)
                Chosen = &C;
        if (!Chosen)
            NotAvailable("no DS2490 found at USB port " + Selector + Among);
        Link->Handle = OpenDevice(*Chosen);
    } else {
        for (const TCandidate& C : Adapters) {
            libusb_device_handle* H = OpenDevice(C);
            // The serial number can only be read from an opened device, so each candidate is
            // opened in turn; a handle that does not match is closed before the next one.
            if (SerialOf(H, C.Device) == Selector) {
                Chosen = &C;
                Link->Handle = H;
                break;
            }
            libusb_close(H);
        }
        if (!Chosen)
            NotAvailable("no DS2490 found with serial number " + Selector + Among);
    }
    Link->Where = "USB " + Chosen->Path;
    if (const std::string Serial = SerialOf(Link->Handle, Chosen->Device); !Serial.empty())
        Link->Where += " (serial " + Serial + ")";

    // Detaches the kernel's driver while the interface is claimed and gives it back on release.
    const bool Kernel = libusb_kernel_driver_active(Link->Handle, ds2490::Interface) == 1;
    // Must come before the claim, the call that does the detaching. Kernel is read even earlier,
    // since after the claim the driver would no longer show as active.
    libusb_set_auto_detach_kernel_driver(Link->Handle, 1);
    if (const int R = libusb_claim_interface(Link->Handle, ds2490::Interface); R != 0) {
        NotAvailable(Link->Where + ": " + libusb_strerror(R) + " (" +
                     (Kernel ? ModuleHint : "another program uses the adapter") + ")");
    }
    // An alternate setting can only be selected on an interface that is already claimed.
    if (const int R =
            libusb_set_interface_alt_setting(Link->Handle, ds2490::Interface, ds2490::AltSetting);
        R != 0)
        NotAvailable(Link->Where + ": " + libusb_strerror(R));
    if (Kernel)
        Link->Where += ", taken from the kernel's ds2490 module for this session";
    return Link;
}

// Also runs for a link that Open gave up halfway, hence the two checks. The handle must be closed
// before its context goes.
TLibusbTransport::~TLibusbTransport() {
    if (Handle) {
        libusb_release_interface(Handle, ds2490::Interface);
        libusb_close(Handle);
    }
    if (Context)
        libusb_exit(Context);
}

// The whole command travels in the three arguments, with no data stage, so only a negative result
// matters.
void TLibusbTransport::Control(uint8_t Request, uint16_t Value, uint16_t Index) {
    const int R =
        libusb_control_transfer(Handle, VendorOut, Request, Value, Index, nullptr, 0, TimeoutMs);
    if (R < 0)
        Failed(R);
}

void TLibusbTransport::BulkOut(uint8_t Endpoint, std::span<const uint8_t> Data) {
    int Done = 0;
    // libusb uses one non-const pointer for both directions; for an OUT endpoint it only reads the
    // buffer, which makes the cast acceptable.
    const int R = libusb_bulk_transfer(Handle, Endpoint, const_cast<uint8_t*>(Data.data()),
                                       static_cast<int>(Data.size()), &Done, TimeoutMs);
    if (R != 0)
        Failed(R);
    // A success code with a short count still means lost data, so it is reported as a timeout.
    if (static_cast<size_t>(Done) != Data.size())
        throw TUsbError(TUsbFailure::Timeout, "the adapter took only part of the data");
}

// A short read is a normal result: only the first returned number of bytes in Data are from the
// adapter.
size_t TLibusbTransport::BulkIn(uint8_t Endpoint, std::span<uint8_t> Data) {
    int Done = 0;
    const int R = libusb_bulk_transfer(Handle, Endpoint, Data.data(), static_cast<int>(Data.size()),
                                       &Done, TimeoutMs);
    if (R != 0)
        Failed(R);
    return static_cast<size_t>(Done);
}

size_t TLibusbTransport::InterruptIn(uint8_t Endpoint, std::span<uint8_t> Data) {
    int Done = 0;
    const int R = libusb_interrupt_transfer(Handle, Endpoint, Data.data(),
                                            static_cast<int>(Data.size()), &Done, TimeoutMs);
    if (R != 0)
        Failed(R);
    return static_cast<size_t>(Done);
}

// A stalled endpoint refuses further transfers until its halt is cleared, so this comes between a
// Stall error and the next attempt.
void TLibusbTransport::ClearHalt(uint8_t Endpoint) {
    if (const int R = libusb_clear_halt(Handle, Endpoint); R != 0)
        Failed(R);
}

} // namespace vantrel::onewire
