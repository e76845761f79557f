// The options of a publication of the game in `game` into `host`, as the publisher's
// tests start from.
#pragma once
#include "testbed/testkit/temp_folder.h"
#include "tools/publish/publisher.h"

namespace publish_test {

inline publish::PublishOptions Options(const testbed::TempFolder& game, const testbed::TempFolder& host,
                                       publish::HostLayout layout = publish::HostLayout::kFolders) {
  publish::PublishOptions options;
  options.gameName = "kvrq";
  options.sourceDir = game.Path();
  options.outDir = host.Path();
  options.layout = layout;
  return options;
}

}  // namespace publish_test
