#pragma once
// Exceptions of the framework.
#include <exception>
#include <string>

#include "owl/defs.h"

namespace owl {

class PLAPI TXBase : public std::exception {
 public:
  explicit TXBase(const tstring& message);
  ~TXBase() override;
  const char* what() const noexcept override;
  const tstring& why() const { return Message; }
  virtual TXBase* Clone() const;
  [[noreturn]] virtual void Throw();

 protected:
  tstring Message;
  std::string Narrow;
};

class PLAPI TXOwl : public TXBase {
 public:
  explicit TXOwl(const tstring& message, uint resId = 0);
  ~TXOwl() override;
  TXOwl* Clone() const override;
  [[noreturn]] void Throw() override;
  uint GetErrorCode() const { return ResId; }

 protected:
  uint ResId;
};

// A module that could not be loaded, or a procedure that it does not export.
class PLAPI TXInvalidModule : public TXOwl {
 public:
  explicit TXInvalidModule(const tstring& name);
  ~TXInvalidModule() override;
  TXInvalidModule* Clone() const override;
  [[noreturn]] void Throw() override;
};

}  // namespace owl
