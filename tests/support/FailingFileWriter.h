// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disk writer whose writes fail, as on a full disk, once `budget` bytes have been written in
// total: the failure paths of every file writer are tested with it.

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "SafeFile.h"

namespace drevanto::test {

class FailingFileWriter final : public DiskFileWriter {
  public:
    explicit FailingFileWriter(std::size_t budget) : budget_(budget) {}

  protected:
    bool WriteAll(int fd, std::string_view data) override {
        if (data.size() > budget_) {
            DiskFileWriter::WriteAll(fd, data.substr(0, budget_));
            budget_ = 0;
            errno = ENOSPC;
            return false;
        }
        budget_ -= data.size();
        return DiskFileWriter::WriteAll(fd, data);
    }

  private:
    std::size_t budget_;
};

}  // namespace drevanto::test
