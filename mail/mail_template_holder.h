#pragma once
// The templates the delivery mails are made from, shared by the window (which replaces them
// when the seller saves) and the payment worker (which reads them for each mail). Each side
// holds the lock only to copy: the worker never waits for the seller.

#include <mutex>
#include <utility>

#include "mail/mail_template.h"

namespace qelt {

class MailTemplateHolder {
  public:
    explicit MailTemplateHolder(MailTemplates templates) : templates_(std::move(templates)) {}

    MailTemplates Get() const {
        std::lock_guard lock(lock_);
        return templates_;
    }
    void Set(MailTemplates templates) {
        std::lock_guard lock(lock_);
        templates_ = std::move(templates);
    }
    // The mail of one sale, from the product's template or the shop's.
    RenderedMail Render(std::string_view identifier, MailFields fields) const {
        std::lock_guard lock(lock_);
        fields.shopName = templates_.shopName;
        return RenderMail(templates_.For(identifier), fields);
    }

  private:
    mutable std::mutex lock_;
    MailTemplates templates_;
};

}  // namespace qelt
