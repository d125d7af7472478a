// The engine's fixed list of 55 topics, and the two documents built on it for the front ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TopicInfo {
    std::string_view domain;
    std::string_view topic;
    std::string_view title;
    std::string_view example;
    std::string_view syntax;
    std::string_view scope;
};

// The 55 rows in catalog order; the same list object for the whole run.
const std::vector<TopicInfo>& topic_catalog();

// {"version":"0.5.0","topics":[...]}: every row with its six texts, compact. Written once, on
// the first call; the same text for the whole run.
const std::string& catalog_document();

// The fixed 1,300-byte capabilities document (domains, topic ids and global limits), written
// once like the catalog document.
const std::string& capabilities_document();

}  // namespace vantrel
