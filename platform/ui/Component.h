// Components: named objects owned by another component (a form owns its controls and frees them),
// with the published properties and events that the component reader sets by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"

// One property value of a component stream.
struct TPropValue {
  enum TKind : uint8_t { pvInt, pvString, pvBool, pvIdent, pvList, pvSet } Kind = pvInt;
  int64_t Int = 0;
  std::string Str;                // a string (UTF-8) or an identifier
  std::vector<TPropValue> Items;  // list values; for a set, identifiers in Str of each item
  bool AsBool() const { return Kind == pvBool ? Int != 0 : Int != 0; }
  WideString AsText() const;
};

// An event handler: receives the component that fired it.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  virtual void SetName(std::string_view name) { name_ = name; }
  size_t ComponentCount() const { return components_.size(); }
  TComponent* Components(size_t i) const { return components_[i].get(); }
  TComponent* FindComponent(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }
  // The class name the reader creates the component by.
  virtual const char* ClassName() const { return "TComponent"; }

  // Published properties and events, set by the component reader. Each returns false for a name
  // it does not know; subclasses handle their own and pass the rest to their parent class.
  virtual bool SetProperty(std::string_view name, const TPropValue& value);
  virtual bool SetEvent(std::string_view name, TNotifyEvent handler);
  // Called once the whole form has been read.
  virtual void Loaded() {}
  // A form names the handlers that its description binds by name.
  virtual TNotifyEvent FindMethod(std::string_view name) const { return nullptr; }

  intptr_t Tag = 0;
  // Set by the component reader while it sets the component's properties, cleared just before
  // Loaded: controls that size themselves wait for the end of loading.
  bool Reading = false;

 protected:
  // Frees the owned components, newest first. Windows call it before they take themselves apart.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

// Creates components by class name for the component reader.
using TComponentFactory = TComponent* (*)(TComponent* owner);
void RegisterComponentClass(std::string_view className, TComponentFactory factory);
TComponentFactory FindComponentClass(std::string_view className);
