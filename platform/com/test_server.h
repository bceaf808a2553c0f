// The interface of the loader tests' server.
#pragma once

#include "platform/com/com.h"

// The class id and the interface id are distinct, so the class id is never answered as an
// interface.
inline constexpr hv::com::Guid kCLSID_Counter =
    hv::com::MakeGuid("{1F0B8C52-6A3E-4E21-9B1D-3C5A7E0D9F41}");
inline constexpr hv::com::Guid kIID_Counter =
    hv::com::MakeGuid("{1F0B8C53-6A3E-4E21-9B1D-3C5A7E0D9F41}");

class ICounter : public hv::com::IUnknown {
  public:
    // Returns the next value of this object's own count.
    virtual int Next() = 0;

  protected:
    ~ICounter() = default;
};
