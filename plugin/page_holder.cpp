/*
 * Destruction, move assignment and a new acquire all give the old page back through
 * host_release_page_holder, so the rule of clearing before calling the viewer stands in one place.
 */
#include "plugin/page_holder.h"

#include "plugin/host_binding.h"

using namespace host_abi;

Page_holder::~Page_holder()
{
    host_release_page_holder(this);
}

Page_holder::Page_holder(Page_holder&& other) noexcept : page_(other.page_)
{
    other.page_ = nullptr;
}

Page_holder& Page_holder::operator=(Page_holder&& other) noexcept
{
    // Without this test, a self-move would release the page and leave the holder empty.
    if (this != &other) {
        host_release_page_holder(this);
        page_ = other.page_;
        other.page_ = nullptr;
    }
    return *this;
}

void Page_holder::acquire(Doc doc, std::int32_t index)
{
    host_release_page_holder(this);
    page_ = host_call<Table_id::PDModel, 84>(doc, index);
}

void host_release_page_holder(Page_holder* holder) noexcept
{
    if (holder == nullptr || holder->page_ == nullptr) return;
    // Cleared first: a release that fails must not be tried again by the holder's destructor.
    Page page = holder->page_;
    holder->page_ = nullptr;
    host_given_back([&] { host_call<Table_id::PDModel, 138>(page); });
}
