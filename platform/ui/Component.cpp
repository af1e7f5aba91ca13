/*
 * Keeps the ownership tree of components and a registry from class names to factories. An owner
 * holds its components in unique pointers; a component adds itself to that list on construction
 * and takes itself out on destruction, so either side may go first. Class names are upper-cased on
 * both registering and lookup, so their case does not matter.
 */
#include "platform/ui/Component.h"

#include <algorithm>
#include <map>

#include "platform/rtl/Strings.h"

WideString TPropValue::AsText() const {
  if (Kind == pvString || Kind == pvIdent) return Utf8ToWide(Str);
  if (Kind == pvInt) return IntToStrW(Int);
  return {};
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.emplace_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) {
    auto& list = owner_->components_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
    if (it != list.end()) {
      // Gives up the pointer without deleting, since this destructor is already running; a plain
      // erase would delete the object twice.
      it->release();
      list.erase(it);
    }
  }
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    // With no owner, the child's destructor does not search the list it was just popped from.
    last->owner_ = nullptr;
    last.reset();
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& c : components_)
    if (SameTextAscii(c->name_, name)) return c.get();
  return nullptr;
}

bool TComponent::SetProperty(std::string_view name, const TPropValue& value) {
  if (name == "Tag" && value.Kind == TPropValue::pvInt) {
    Tag = static_cast<intptr_t>(value.Int);
    return true;
  }
  return false;
}

bool TComponent::SetEvent(std::string_view, TNotifyEvent) { return false; }

namespace {
std::map<std::string, TComponentFactory, std::less<>>& ClassRegistry() {
  static std::map<std::string, TComponentFactory, std::less<>> registry;
  return registry;
}
}  // namespace

void RegisterComponentClass(std::string_view className, TComponentFactory factory) {
  ClassRegistry()[AsciiUpper(className)] = factory;
}

TComponentFactory FindComponentClass(std::string_view className) {
  auto& r = ClassRegistry();
  auto it = r.find(AsciiUpper(className));
  return it == r.end() ? nullptr : it->second;
}
