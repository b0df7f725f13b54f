// The article: small pages of each kind a reader meets, what their article
// keeps and leaves out; its frame; the same text whatever size the reads
// come in; a page that changes between the two passes; failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/article/article.h"
#include "convert/htm2txt.h"
#include "tests/memory_page.h"
#include "tests/valid_utf8.h"

namespace {

using htm2txt::ConvertOptions;
using htm2txt::ConvertStatus;

// The common starting point of the helpers and tests. Each caller gets its own copy and changes
// what it needs; fields not set here keep the defaults of ConvertOptions. Line ends are LF so that
// the expected texts below can be written with a plain "\n".
ConvertOptions ArticleOptions() {
  ConvertOptions O;
  O.Kind = htm2txt::TextKind::Reading;
  O.LfLineEnds = true;
  // Reading() clears this flag and keeps the other fields, so its text and an article's text
  // differ by the extraction alone and can be compared byte for byte.
  O.Article = true;
  return O;
}

// The page in memory, read at offsets; each read delivers at most the next
// of Pieces (all it is asked for when empty). Once Changed is set, the
// bytes read are those of Later.
struct Source {
  // Access() gives the size of Page even when Later is longer or shorter, so the converter can
  // notice a change only through what its reads bring.
  std::string Page, Later;
  // The sizes are taken in turn and start again after the last: {2, 5} limits the reads to 2, 5,
  // 2, 5 bytes and so on. Each must be at least 1, because a read that delivers 0 bytes means the
  // end of the page.
  std::vector<std::size_t> Pieces;
  // Counts the sizes taken from Pieces. It grows past the length of Pieces, and the modulo in
  // ReadAt brings it back into range.
  std::size_t Reads = 0;
  // Compared for equality with the start of a read: one that begins before this offset and runs
  // across it succeeds. The default of -1 matches no offset inside a page.
  int64_t FailAt = -1;     // a read at this offset fails
  // The turn happens in a read at or past the end of Page, and that read still answers 0. The
  // first pass therefore sees Page complete, and the reads after it get Later.
  bool ChangeAtEnd = false;  // the page becomes Later once read to its end
  // Once true it stays true, so a Source whose page changes is good for one conversion. The tests
  // build a new one each time.
  bool Changed = false;

  // A static function with a context pointer, the form RandomAccess takes; Context is the Source
  // that Access() put there. The result follows the same rule as the platform read loops: the
  // number of bytes, 0 at the end, -1 on a failure.
  static int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
    Source& S = *static_cast<Source*>(Context);
    // Checked before the bytes are chosen and before the end test, so a failing read changes no
    // state of the Source.
    if (Offset == S.FailAt) return -1;
    // Picked before the flag can flip further down, so a single read never mixes the two versions
    // of the page.
    const std::string& Bytes = S.Changed ? S.Later : S.Page;
    // This also guards the subtraction below: past this test Offset is less than the size, so the
    // unsigned difference is at least 1 and cannot wrap round.
    if (Offset >= static_cast<int64_t>(Bytes.size())) {
      // The page changes only for a reader that asks at or past the end. One that stopped after
      // the last byte, trusting the size it was given, would go on seeing Page.
      if (S.ChangeAtEnd) S.Changed = true;
      return 0;
    }
    // For a page of 100 bytes, an Offset of 90 and a Count of 4096, n is 10: the last read is cut
    // to what is left.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), Bytes.size() - static_cast<std::size_t>(Offset));
    // A size from Pieces can only make the read shorter, never longer than Count or the rest of
    // the page. The converter then has to ask again from the byte after the last one delivered, as
    // a short read is not the end.
    if (!S.Pieces.empty()) n = std::min(n, S.Pieces[S.Reads++ % S.Pieces.size()]);
    std::memcpy(Buffer, Bytes.data() + Offset, n);
    return static_cast<int32_t>(n);
  }
  // The result holds a pointer to this Source, so the Source must neither move nor go away while
  // the conversion runs. The tests keep it in a local variable next to the call.
  htm2txt::RandomAccess Access() { return {this, ReadAt, static_cast<int64_t>(Page.size())}; }
};

// Takes what the converter reports through the ArticleFound option. Told keeps two outcomes apart
// that both leave Article false: a report that there is no article, and no report at all.
struct Found {
  bool Told = false, Article = false;
  // Kept is a count of words, not of bytes or blocks; JsonLdBodyWhereThePageHoldsLittle expects 60
  // for a text whose words can be counted by hand.
  int64_t Kept = 0, Words = 0;
  // Static, so that its address can go into the option as it is; Article() passes the Found to
  // fill as the context beside it.
  static void Tell(void* Context, bool Article, int64_t Kept, int64_t Words) {
    Found& F = *static_cast<Found*>(Context);
    F.Told = true, F.Article = Article, F.Kept = Kept, F.Words = Words;
  }
};

// Converts Page in one go and returns the text. The status is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value; on another status the test is marked failed
// and whatever was written still comes back. Tests that want another status call ConvertArticle
// themselves.
std::string Article(const std::string& Page, std::vector<std::size_t> Pieces = {}, Found* Tell = nullptr,
                    ConvertOptions O = ArticleOptions()) {
  // Later can stay empty here, since ChangeAtEnd is off and the page never turns into it.
  Source S{Page, "", std::move(Pieces)};
  std::string Text;
  // The comma puts both assignments under the one if. Written as two statements, the second would
  // run without a Tell too and overwrite the context a caller had set in O.
  if (Tell != nullptr) O.ArticleFound = Found::Tell, O.ArticleContext = Tell;
  EXPECT_EQ(htm2txt::ConvertArticle(S.Access(), testpage::StringWriter(Text), O), ConvertStatus::Done);
  return Text;
}

// The yardstick for a page without an article: the ordinary conversion with the same options,
// apart from the flag cleared below.
std::string Reading(const std::string& Page) {
  ConvertOptions O = ArticleOptions();
  O.Article = false;
  std::string Text;
  EXPECT_EQ(testpage::Convert(Page, Text, {}, O), ConvertStatus::Done);
  return Text;
}

// Sentences of an article, each a paragraph of text of its own.
std::string Para(const std::string& Topic) {
  // The topic stands twice in the sentence, so the cases look for its opening, such as "The bridge
  // was". Around the topic there are 28 words and four commas, enough to pass for prose. Use a
  // different topic for each paragraph of a page, because a paragraph seen again may be written
  // once only; a plural topic gives "The stalls was", and the expectations spell it that way.
  return "<p>The " + Topic + " was discussed at length on Tuesday, and the committee, after hearing from many "
         "residents, agreed that the " + Topic + " deserves a careful, well funded plan for the coming years.</p>\n";
}

// Leaves the body open for the pages built on it. The title is the neutral "Page", so the frame of
// a case does not bring in one of the words that must be absent.
const std::string Head = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Page</title></head><body>\n";
// Four short links and nothing else. The cases use its words (Home, Sport, Weather) as probes for
// a menu that slipped into the text, so the content of a page with this menu must not use the word
// it is probed for.
const std::string Nav =
    "<nav><ul><li><a href=/>Home</a></li><li><a href=/news>News</a></li><li><a href=/sport>Sport</a></li>"
    "<li><a href=/weather>Weather</a></li></ul></nav>\n";
const std::string Footer =
    "<footer><p>Copyright 2026 Example Media. All rights reserved. <a href=/terms>Terms of use</a>, "
    "<a href=/privacy>privacy policy</a>, and the other notices that every site carries at its foot.</p></footer>\n";

// One page and what its article must and must not hold. The strings are searched for in the whole
// output, frame included, so a string in Left must not turn up in the title or author line either.
struct Case {
  // Becomes part of the test's name, so GoogleTest wants it unique in the table and made of
  // letters, digits and underscores.
  const char* Name;
  std::string Page;
  // The strings may reach over line ends, which lets a case check the layout too, as with "Image:
  // Two swans on the river\nThe pair, back on Sunday\n".
  std::vector<std::string> Kept;  // each in the text
  // These are exact and case-sensitive, so a string can forbid one arrangement while its words
  // stay allowed: "# Comet seen" bars the heading in the content, not the same words in the title
  // line.
  std::vector<std::string> Left;  // none in the text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// It keeps whole pages, or a dump of the object's bytes, out of the test listing and the failure
// messages.
void PrintTo(const Case& c, std::ostream* Out) { *Out << c.Name; }

// Built when the program starts, from strings defined above in this same source. Objects of one
// source are initialised in the order they are defined, so Head, Nav and Footer must stay above
// the table; below it they would be read before they exist. The lambdas are called on the spot, to
// put loops into an expression. Many cases come in pairs that pull a rule both ways, such as
// comments under an article (left out) and comments that are the whole content (kept), so a change
// that helps one case should be run against all of them.
const Case Cases[] = {
    {"Navigation",
     Head + Nav + "<div class=\"site-menu\"><a href=/a>About us</a> <a href=/b>Contact</a></div>" +
         "<article><h1>Bridge</h1>" + Para("bridge") + Para("river crossing") + "</article>" + "</body></html>",
     {"Bridge", "The bridge was discussed", "The river crossing was"},
     {"Home", "Weather", "About us", "Contact"}},
    {"Footer", Head + "<main>" + Para("library") + Para("reading room") + "</main>" + Footer,
     {"The library was", "The reading room was"},
     {"Copyright", "Terms of use"}},
    {"ShareBar",
     Head + "<div class=post>" + Para("harbour") +
         "<div class=\"share-buttons\"><a href=#>Share on Facebook</a> <a href=#>Tweet this</a> "
         "<a href=#>Email a friend</a></div>" +
         Para("ferry") + "</div>",
     {"The harbour was", "The ferry was"},
     {"Facebook", "Tweet", "Email a friend"}},
    {"RelatedLinks",
     Head + "<article>" + Para("school") + Para("new teachers") + "</article>" +
         "<section class=related><h2>Related stories</h2><ul>"
         "<li><a href=/1>Another story about schools in the region</a></li>"
         "<li><a href=/2>What the teachers said about the new plan</a></li>"
         "<li><a href=/3>Ten things to know before the term starts</a></li></ul></section>",
     {"The school was", "The new teachers was"},
     {"Related stories", "Another story", "Ten things"}},
    {"CookieBanner",
     Head + "<div id=cookie-consent><p>We use cookies to improve your experience on our site. By continuing, "
            "you agree to our use of cookies, as described in our policy.</p><button>Accept all</button></div>" +
         "<article>" + Para("market") + Para("stalls") + "</article>",
     {"The market was", "The stalls was"},
     {"cookies", "Accept all"}},
    {"CommentsAsBoilerplate",
     Head + "<article class=entry>" + Para("garden") + Para("trees") + "</article>" +
         "<div id=comments class=comments-area><h3>3 comments</h3><ol class=comment-list>"
         "<li class=comment><p>Great article, thanks, I really enjoyed reading about the garden and its plans.</p></li>"
         "<li class=comment><p>I disagree with the council, as usual, but it was well written, and fair.</p></li>"
         "<li class=comment><p>When will the work start, and who pays for it, the city or the residents?</p></li>"
         "</ol></div>",
     {"The garden was", "The trees was"},
     {"Great article", "I disagree", "who pays"}},
    {"ManyCommentsBesideTheArticle",
     Head + "<div class=page><div class=entry>" + Para("orchard") + Para("apple harvest") + Para("cider press") +
         "</div><div>" + [] {
           // The comments outweigh the article on purpose: eight of 33 words make 264, against 94
           // in its three paragraphs, and they hold more commas as well. Neither amount nor
           // punctuation may decide here; what marks them is the class on each one.
           std::string Comments;
           // The number goes into the text, so that no comment repeats another and the case can
           // look for the first and the last, "Reader 0" and "Reader 7".
           for (int i = 0; i < 8; ++i)
             Comments += "<div class=comment><p>Reader " + std::to_string(i) + " wrote: well, yes, but, as ever, "
                         "the trees, the pickers, the weather, the prices, and the press all matter, and, frankly, "
                         "nobody asked us, the neighbours, what we thought of it.</p></div>";
           return Comments;
         }() + "</div></div>",
     {"The orchard was", "The cider press was"},
     {"Reader 0", "Reader 7"}},
    {"CommentsAsTheContent",
     Head + Nav + "<div class=\"comments\"><h1>Guest book</h1>" +
         "<div class=comment><p>Lovely place, we stayed for a week in June and the staff, the food and the "
         "views were all wonderful, thank you.</p></div>"
         "<div class=comment><p>The rooms were clean and quiet, although the walk up the hill, with bags, "
         "was harder than we expected.</p></div>"
         "<div class=comment><p>We came back for the third year in a row, and it is still, for us, the best "
         "small hotel on the coast.</p></div></div>" +
         Footer,
     {"Lovely place", "rooms were clean", "third year"},
     {"Home", "Copyright"}},
    {"ForumThread",
     Head + Nav + "<div class=thread><h1>Which tent for a week in the hills?</h1>" +
         "<div class=message><div class=user><a href=/u/1>hiker42</a></div><div class=body><p>I am planning a "
         "week in the hills in May, with two friends, and I need a tent that is light, but strong in the wind. "
         "Any advice?</p></div></div>"
         "<div class=message><div class=user><a href=/u/2>mountain_jo</a></div><div class=body><p>Get a tunnel "
         "tent, pitch it with its back to the wind, and take extra pegs, because the ground is soft up there.</p>"
         "</div></div>"
         "<div class=message><div class=user><a href=/u/3>sam</a></div><div class=body><p>A geodesic tent is "
         "heavier, but in May, with storms, I would rather carry the extra weight and sleep well.</p></div></div>"
         "</div>" + Footer,
     {"planning a week", "tunnel tent", "geodesic tent"},
     {"Weather", "Copyright"}},
    {"QuestionAndAnswersWithCommentsUnderEach",
     Head + Nav + "<div id=mainbar>" + [] {
       // The first is the question and the other two are answers. The texts are real sentences of
       // their own, so each can be found by a phrase that stands nowhere else on the page.
       const char* Posts[] = {
           "How do I keep a sourdough starter alive while I am away for two weeks, without a friend to feed it "
           "and without a freezer in the flat?",
           "Feed it well, then put it in the fridge with a lid on: it sleeps there for a month, and wakes after "
           "two feeds at room temperature.",
           "Dry some of it: spread a thin layer on baking paper, let it dry for a day, crumble it into a jar, "
           "and add water when you are back."};
       // Gathers the three posts with their comments. The comments are marked by the class on
       // their list, while the posts have no class that calls them content.
       std::string Page;
       for (int i = 0; i < 3; ++i) {
         // The std::string at the front is needed, since two character pointers cannot be added.
         // For the last post an extra right-column box is opened around the comments, so they do
         // not sit at the same depth under each post.
         Page += std::string("<div class=") + (i == 0 ? "question" : "answer") + "><div class=layout>" +
                 "<div class=cell><p>" + Posts[i] + "</p></div>" + (i == 2 ? "<div class=right-column>" : "") +
                 "<div class=comments><ul>";
         // The two digits are the post and the comment: "Comment 12" is the third comment under
         // the second post. The case looks for one under each post.
         for (int c = 0; c < 3; ++c)
           Page += "<li>Comment " + std::to_string(i) + std::to_string(c) + ": thanks, that is a useful point, "
                   "although I would add that it depends a lot on the flour you use.</li>";
         // The condition has to match the one that opened right-column. If they differed, the
         // third post would close one element too many or too few and the case would test broken
         // nesting instead.
         Page += std::string("</ul></div>") + (i == 2 ? "</div>" : "") + "</div></div>";
       }
       // The posts go into the mainbar element, which is closed right after the call, before the
       // footer.
       return Page;
     }() + "</div>" + Footer,
     {"sourdough starter", "put it in the fridge", "Dry some of it"},
     {"Comment 00", "Comment 12", "Comment 22", "Copyright"}},
    {"ThreadThatSaysSoInItsData",
     Head + Nav + "<div class=topic><h1>Dripping tap in the kitchen</h1>" + [] {
       // The last post is short, 15 words, and is the one most easily lost among the links put
       // around it below.
       const char* Posts[] = {
           "The kitchen tap drips all night, even when I turn it off hard, and the noise keeps the whole house "
           "awake. Is it the washer, or do I need a new tap?",
           "Almost always the washer, or the cartridge if it is a lever tap: turn the water off under the sink, "
           "unscrew the head, and take the old one to the shop to match it.",
           "Thanks, it was the cartridge, and it cost less than a coffee to replace it."};
       std::string Page;
       for (int i = 0; i < 3; ++i) {
         // Each post is boxed in by twelve links, seven about the member and five tools, which
         // make 17 words against the 15 of the last post. By the share of links this looks like a
         // menu; the DiscussionForumPosting type in the page's data is what speaks for a thread.
         // That data stands after the footer, so it is known only when the page has been read to
         // its end.
         Page += "<div class=entry><div class=member><a href=/u>member " + std::to_string(i) + "</a> <a href=/u/p>"
                 "profile</a> <a href=/u/m>send a message</a> <a href=/u/f>follow</a> <a href=/u/b>badges</a> "
                 "<a href=/u/t>their topics</a> <a href=/u/r>their replies</a></div><div class=body><p>" +
                 Posts[i] + "</p></div><div class=tools><a href=/q>Quote</a> <a href=/l>Like</a> <a href=/r>"
                 "Report</a> <a href=/s>Share</a> <a href=/b>Bookmark</a></div></div>";
       }
       return Page;
     }() + "</div>" + Footer +
         "<script type=application/ld+json>{\"@type\": \"DiscussionForumPosting\", \"headline\": \"Dripping "
         "tap\"}</script>",
     {"kitchen tap drips", "Almost always the washer", "it was the cartridge"},
     {"Weather", "Copyright"}},
    {"ThreadWhoseRepliesAreMarkedComments",
     Head + Nav + "<div class=topic><div class=opening><h1>Moving a piano up two floors</h1>" +
         Para("piano") + "</div><div class=comment-list>" + [] {
           // These replies carry the same class as the comments left out in CommentsAsBoilerplate.
           // Here they have to stay, as the data at the end of the page calls it a forum posting.
           std::string Replies;
           // Four replies, of which the case checks the first and the last, so a list cut off at
           // either end would show.
           for (int i = 0; i < 4; ++i)
             Replies += "<div class=comment><p>Reply " + std::to_string(i) + ": we hired two movers with a "
                        "stair climber, took the legs and the lid off first, wrapped the rest in blankets, "
                        "and it went up both floors in under an hour without a scratch on it.</p></div>";
           return Replies;
         }() + "</div></div>" + Footer +
         "<script type=application/ld+json>{\"@type\": \"DiscussionForumPosting\"}</script>",
     {"The piano was", "Reply 0", "Reply 3"},
     {"Weather", "Copyright"}},
    {"PostersStatisticsBesideTheirPosts",
     Head + Nav + "<div class=thread>" + [] {
       // Each post holds its text and its author's figures in the same box, so the box cannot be
       // kept or dropped as a whole: "Joined" and "1,204" go while the sentence beside them stays.
       std::string Posts;
       // The figures are the same in each post while the name and the text are numbered, so "Post
       // 0" and "Post 2" show that the thread is there from its first post to its last.
       for (int i = 0; i < 3; ++i)
         Posts += "<div class=post><div class=author><a href=/u>walker" + std::to_string(i) + "</a><div "
                  "class=userExtras><dl><dt>Joined</dt><dd>May 2019</dd><dt>Messages</dt><dd>1,204</dd></dl></div>"
                  "</div><p>Post " + std::to_string(i) + ": the ridge path is open again after the storm, but the "
                  "bridge at the ford is still closed, so cross at the farm instead.</p></div>";
       return Posts;
     }() + "</div>" + Footer,
     {"Post 0", "Post 2"},
     {"Joined", "1,204", "Copyright"}},
    {"Listing",
     Head + Nav + "<main><h1>Jobs</h1><ul class=jobs>"
                  "<li><a href=/j/1><h3>Baker</h3><span>Full time</span> <span>Leeds</span></a></li>"
                  "<li><a href=/j/2><h3>Gardener</h3><span>Part time</span> <span>York</span></a></li>"
                  "<li><a href=/j/3><h3>Driver</h3><span>Full time</span> <span>Hull</span></a></li>"
                  "<li><a href=/j/4><h3>Nurse</h3><span>Nights</span> <span>Bath</span></a></li>"
                  "<li><a href=/j/5><h3>Teacher</h3><span>Full time</span> <span>Derby</span></a></li>"
                  "<li><a href=/j/6><h3>Cook</h3><span>Weekends</span> <span>Leeds</span></a></li>"
                  "<li><a href=/j/7><h3>Porter</h3><span>Full time</span> <span>Ripon</span></a></li>"
                  "<li><a href=/j/8><h3>Tailor</h3><span>Part time</span> <span>Selby</span></a></li>"
                  "</ul></main>" +
         Footer,
     {"Baker", "Gardener", "Tailor", "Selby"},
     {"Sport", "Copyright"}},
    {"ListingWithOneItemDescribed",
     Head + Nav + "<main><h1>Jobs</h1><ul class=jobs><li><a href=/j/0><h3>Head baker</h3></a><p>Our bakery on the "
                  "corner of the market square needs someone to run the early shift, bake the bread and train "
                  "two apprentices.</p></li>" + [] {
                    // The first and the last town are the ones the case looks for. The towns are
                    // also all that tells these items apart, because the job and the hours are the
                    // same in each.
                    const char* Towns[] = {"Leeds", "York", "Hull", "Bath", "Derby", "Ripon",
                                           "Selby", "Goole", "Otley", "Ilkley", "Wetherby", "Tadcaster"};
                    std::string Items;
                    // The bound is the number of towns and must change with it. Addresses start at
                    // /j/1, since /j/0 is the described item above. That item has 23 words of
                    // description and these have four words each, so the risk is that it alone is
                    // taken for the article and the list around it is lost.
                    for (int i = 0; i < 12; ++i)
                      Items += "<li><a href=/j/" + std::to_string(i + 1) + "><h3>Porter</h3></a><span>Full time</span> "
                               "<span>" + Towns[i] + "</span></li>";
                    return Items;
                  }() + "</ul></main>" + Footer,
     {"Head baker", "run the early shift", "Leeds", "Tadcaster"},
     {"Sport", "Copyright"}},
    {"ProductWithSpecifications",
     Head + Nav + "<div class=product><h1>Walker 2 boots</h1><p class=price>89.00</p>"
                  "<div class=description><p>Light walking boots with a waterproof lining, a grippy sole and "
                  "a padded collar, made for long days on rough paths.</p></div>"
                  "<table class=specs><tr><th>Weight</th><td>540 g</td></tr><tr><th>Upper</th><td>Suede</td></tr>"
                  "<tr><th>Sole</th><td>Rubber</td></tr><tr><th>Sizes</th><td>36 to 47</td></tr></table></div>" +
         Footer,
     {"Walker 2 boots", "waterproof lining", "540 g", "Suede", "36 to 47"},
     {"Sport", "Copyright"}},
    {"ProductWhoseDescriptionSitsBesideItsButtons",
     Head + Nav + "<div class=product><div class=buy><div class=description><p>A kettle of brushed steel that "
                  "boils a litre of water in three minutes, switches itself off, and keeps the handle cool, so "
                  "that it can be lifted safely while the water is still boiling.</p></div>"
                  "<p><a href=/basket>Add to basket</a> <a href=/list>Add to wish list</a> <a href=/compare>Compare "
                  "with other kettles</a> <a href=/stores>Find it in a store</a></p></div>"
                  "<h2>Features</h2><p>A filter that lifts out for cleaning, a gauge on both sides, and a base that "
                  "turns all the way round.</p>"
                  "<h2>Specifications</h2><ul><li>Capacity: 1.7 litres</li><li>Power: 3000 watts</li>"
                  "<li>Weight: 1.2 kg</li><li>Cord: 75 cm, stored in the base</li><li>Colours: steel, black or "
                  "cream</li><li>Guarantee: two years</li></ul></div>" +
         Footer,
     {"brushed steel", "filter that lifts out", "Capacity: 1.7 litres", "Guarantee: two years"},
     {"Sport", "Copyright"}},
    {"ServicePageOfSections",
     Head + Nav + "<main>"
                  "<section><h2>Planning</h2><p>We visit your garden, listen to what you want from it, and draw a "
                  "plan that fits your space, your budget and the way you live.</p></section>"
                  "<section><h2>Building</h2><p>Our team lays paths, walls and patios, and plants the beds, "
                  "working season by season so that the garden grows as planned.</p></section>"
                  "<section><h2>Care</h2><p>After the work is done, we come back every month, or as often as "
                  "you like, to prune, weed and feed, so the garden stays at its best.</p></section>"
                  "</main>" +
         Footer,
     {"Planning", "We visit your garden", "Building", "lays paths", "Care", "prune, weed"},
     {"Sport", "Copyright"}},
    {"ServicePageWhoseWrapperHoldsItsMenuAndFooter",
     Head + "<div class=site><div class=nav-bar><a href=/>Home</a> <a href=/plans>Plans</a> <a href=/help>Help</a> "
            "<a href=/login>Log in</a> <a href=/start>Start now</a></div>"
            "<section class=hero><div class=box><h1>Boxes of seeds, every season</h1><p>Each season we send a box "
            "of seeds chosen for your region, with a card for each that says when to sow and how deep.</p>"
            "</div></section>"
            "<section class=steps><div class=box><h2>How it works</h2><p>Choose a plan</p><p>Tell us your "
            "region</p><p>Sow what arrives</p></div></section>"
            "<section class=pricing><div class=box><h2>Plans</h2><p>Small: twelve packets</p><p>Large: thirty "
            "packets</p></div></section>"
            "<section class=faq><div class=box><h2>Questions</h2><h3>Can I pause?</h3><p>Yes, at any time "
            "before the box is packed.</p></div></section>" +
         Footer + Footer + Footer + "</div>",
     {"Each season we send", "How it works", "Tell us your region", "thirty packets", "Can I pause?"},
     {"Log in", "Copyright"}},
    {"DocumentationWithCodeAndSidebar",
     Head + "<div class=layout><aside class=sidebar><ul><li><a href=/a>Install</a></li><li><a href=/b>Usage</a>"
            "</li><li><a href=/c>Reference</a></li><li><a href=/d>Changelog</a></li></ul></aside>"
            "<div class=doc-content><h1>Usage</h1><p>Call the function with the path of the file, and it returns "
            "the number of lines, or an error when the file cannot be read.</p>"
            "<pre><code>count = lines(\"notes.txt\")\nprint(count)</code></pre>"
            "<p>The function reads the file once, in pieces, so it works on files of any size, even larger "
            "than the memory.</p></div></div>",
     {"Call the function", "count = lines(\"notes.txt\")\nprint(count)", "reads the file once"},
     {"Install", "Changelog"}},
    {"ContentInNoscriptShownWithoutScripts",
     Head + Nav + "<div id=app></div><noscript><div class=posts><h1>Opening times</h1>" + Para("opening times") +
         Para("winter hours") + "</div></noscript>" + Footer,
     {"Opening times", "The opening times was", "The winter hours was"},
     {"Weather", "Copyright"}},
    {"ContentClassInsideChromeThatSaysSo",
     Head + "<div id=privacy-consent role=dialog><div class=dialog-content><p>We and our partners store and read "
            "information on your device, such as cookies, to measure the audience, show ads and improve the "
            "services we offer, with your consent.</p></div></div>" +
         "<article>" + Para("station") + Para("platform") +
         "<aside class=signature><div class=text-wrapper><p>Sent from my phone, with apologies for the typing, "
         "the spelling and, as ever, the length of the message.</p></div></aside></article>",
     {"The station was", "The platform was"},
     {"partners store", "Sent from my phone"}},
    {"StrayEndTagInsideTheContent",
     Head + Nav + "<div class=story>" + Para("canal") + "<p>The locks were <b>repaired</b></span> in spring, "
                  "one by one, while the boats waited in the basin below the town.</p>" +
         Para("towpath") + Para("lock keeper") + "</div>" + Footer,
     {"The canal was", "The locks were", "The towpath was", "The lock keeper was"},
     {"Weather", "Copyright"}},
    {"DocumentationWithCodeInTabs",
     Head + Nav + "<main><h1>Sending a message</h1><p>Create a client with your key, then send the message with "
                  "one call; the answer holds the message's identifier, which later calls take.</p>"
                  "<div role=tablist><button role=tab>Python</button><button role=tab>Shell</button></div>"
                  "<div role=tabpanel><pre>client = Client(key)\nclient.send(\"hello\")</pre></div>"
                  "<div role=tabpanel hidden style=\"display:none\"><pre>curl -d text=hello https://example.com/send"
                  "</pre></div></main>" +
         Footer,
     {"Create a client", "client.send(\"hello\")", "curl -d text=hello"},
     {"Weather", "Copyright"}},
    {"AccordionWithClosedAnswers",
     Head + Nav + "<main><h1>Questions about the ferry</h1>" + Para("ferry") +
         "<div class=accordion><button class=accordion-button>Can bicycles travel?</button>"
         "<div class=\"accordion-collapse collapse\" hidden><p>Bicycles travel free on the lower deck, "
         "tied to the rail beside the cars.</p></div>"
         "</div>"
         "<div hidden><p>Your basket is empty and waiting for the tickets you choose.</p></div></main>" +
         Footer,
     {"The ferry was", "Bicycles travel free"},
     {"Your basket is empty", "Weather", "Copyright"}},
    {"ProductDetailsInAClosedPanel",
     "<!DOCTYPE html><html><head><meta property=og:type content=product><title>Kettle</title></head><body>" + Nav +
         "<main><h1>Stone kettle</h1><p>A kettle of glazed stone that keeps the water hot for an hour after it "
         "boils, with a handle that stays cool and a lid that sits tight.</p>"
         "<button class=details-toggle>Materials and care</button><div class=details-expand style=\"display:none\">"
         "<p>Glazed stoneware body, oak handle; rinse by hand and dry upside down.</p></div>"
         "<div style=\"display:none\"><p>Added to your basket, ready for the checkout.</p></div></main>" +
         Footer,
     {"A kettle of glazed stone", "Glazed stoneware body"},
     {"Added to your basket", "Weather", "Copyright"}},
    {"StrayEndTagBetweenParagraphs",
     Head + Nav + "<div class=story><div class=intro>" + Para("tram line") + "</span></div><div class=rest>" +
         Para("depot") + Para("timetable") + "</div></div>" + Footer,
     {"The tram line was", "The depot was", "The timetable was"},
     {"Sport", "Copyright"}},
    {"MenuOfCustomElementsWithAddresses",
     Head + "<mega-menu>" + [] {
       // The entries are custom elements with an href and not one is an a element, so a count of
       // ordinary links finds none in this menu.
       std::string Menu;
       // Six groups of five entries give 30 in all. Their words would look like plain text if the
       // href were not taken into account.
       for (const char* Group : {"Guitars", "Drums", "Keyboards", "Microphones", "Speakers", "Cables"})
         Menu += std::string("<div class=col><menu-item href=/g>") + Group + " for beginners</menu-item> <menu-item "
                 "href=/h>" + Group + " for studios</menu-item> <menu-item href=/i>Used " + Group +
                 "</menu-item> <menu-item href=/j>" + Group + " on sale this week</menu-item> <menu-item href=/k>"
                 "All " + Group + " and accessories</menu-item></div>";
       return Menu;
     }() + "</mega-menu><div class=product><h1>Studio 4 interface</h1>" + Para("interface") + Para("preamp") +
         "</div>" + Footer,
     {"Studio 4 interface", "The interface was", "The preamp was"},
     {"for beginners", "on sale", "Copyright"}},
    {"ListingBesideLinksThatAreNoItems",
     Head + "<div class=shop><div class=top><p><a href=/a>Gift cards and vouchers for every occasion</a></p>"
            "<p><a href=/b>Free delivery on orders over fifty pounds</a></p></div><div class=results>" + [] {
       // The class "card" says nothing of content or menu. What marks these as the list is the
       // same shape six times over, which the two linked paragraphs before them do not have.
       std::string Items;
       // The price line is alike in each card, so it is the names, first and last, that show which
       // cards were kept.
       for (const char* Name : {"Oak table", "Pine chair", "Ash shelf", "Elm bench", "Teak stool", "Beech desk"})
         Items += std::string("<div class=card><a href=/p><h3>") + Name + "</h3></a><p>Made to order, 120.00</p></div>";
       return Items;
     }() + "</div></div>" + Footer,
     {"Oak table", "Beech desk", "Made to order, 120.00"},
     {"Gift cards", "Free delivery", "Copyright"}},
    {"ListingInTheMainElementBesideUnmarkedMenus",
     Head + "<div class=top><ul>" + [] {
       // The list items have the class "entry", the one an article has in CommentsAsBoilerplate.
       // Here it marks a menu, so the class must not win over the main element that follows.
       std::string Menu;
       // Five items of the same shape, almost as many as the six real ones in main. The case looks
       // for the first and the last of them in the text, and neither may be there.
       for (const char* Name : {"Garden tools", "Kitchen knives", "Bath towels", "Desk lamps", "Bed linen"})
         Menu += std::string("<li class=entry><a href=/c>") + Name + "</a></li>";
       return Menu;
     }() + "</ul></div><main><h1>Chairs</h1>" + [] {
       // The same cards as in the shop listing above, this time inside main, so the element they
       // stand in can settle which of the two lists is the content.
       std::string Items;
       // Each card holds a linked heading and a short line of plain text, while the menu's entries
       // are links and nothing more.
       for (const char* Name : {"Oak chair", "Pine chair", "Ash chair", "Elm chair", "Teak chair", "Beech chair"})
         Items += std::string("<div class=card><a href=/p><h3>") + Name + "</h3></a><p>Made to order, 80.00</p></div>";
       return Items;
     }() + "</main>",
     {"Oak chair", "Beech chair", "Made to order, 80.00"},
     {"Garden tools", "Bed linen"}},
    {"ProductFiledUnderTags",
     Head + Nav + "<div class=\"product type-product product_tag-boots product_tag-walking\"><h1>Fell boots</h1>" +
         Para("leather upper") + Para("stitched sole") + "</div><div class=teasers><p>" + [] {
           // One paragraph of six equal sentences, 150 words with commas and no links, set against
           // the product's 64. It is there to draw the choice away from the product.
           std::string Teasers;
           // The expectations ask that the product is kept and the footer left out; for these
           // sentences they ask nothing either way. The classes to get past are product_tag-boots
           // and product_tag-walking, where "tag" is part of a longer name and does not make the
           // element a list of tags.
           for (int i = 0; i < 6; ++i)
             Teasers += "Other walkers also looked at the trail runner, the summer sandal, and the winter boot, "
                        "which are all on sale this week in our shops. ";
           return Teasers;
         }() + "</p></div>" + Footer,
     {"Fell boots", "The leather upper was", "The stitched sole was"},
     {"Copyright"}},
    {"DescriptionHiddenOnlyElsewhere",
     Head + Nav + "<div class=product><h1>Desk lamp</h1><div class=\"description quick-view-hidden\">" +
         Para("brass arm") + Para("linen shade") + "</div><div class=hidden><p>Sorry, this item is out of stock in "
         "your region, please choose another region to see what is available near you.</p></div></div>" + Footer,
     {"The brass arm was", "The linen shade was"},
     {"out of stock", "Copyright"}},
    {"MainHiddenWhileADialogIsOpen",
     Head + Nav + "<main aria-hidden=true><div class=item><h1>Clutch kit</h1>" + Para("clutch plate") +
         Para("release bearing") + "</div></main><div role=dialog><p>Loading...</p></div>" + Footer,
     {"The clutch plate was", "The release bearing was"},
     {"Sport", "Copyright"}},
    {"ProductInItsMainBesideALargerMenu",
     "<!DOCTYPE html><html><head><meta property=og:type content=product><title>Shop</title></head><body>" + Nav +
         "<div class=bar><ul>" + [] {
           // The menu has no nav element and no telling class, and it is much larger than the
           // product: 24 links of seven words make 168, against some 25 words of heading and text
           // in main.
           std::string Menu;
           // The number makes each entry differ, so the menu does not shrink as a repeated text
           // would.
           for (int i = 0; i < 24; ++i)
             Menu += "<li><a href=/c" + std::to_string(i) + ">Garden tools and outdoor living items " +
                     std::to_string(i) + "</a></li>";
           return Menu;
         }() + "</ul></div><main><h1>Sponge set</h1><p>Condition: new. Delivery: varies. Item number 4049.</p>"
         "<p>The seller assumes all responsibility for this listing of a sponge set of twenty four parts.</p>"
         "<div class=share><a href=/s>Share this item on many sites with your friends</a></div></main>" + Footer,
     {"Sponge set", "Item number 4049", "The seller assumes"},
     {"Garden tools", "Copyright"}},
    {"ProductNameApartFromItsDescription",
     "<!DOCTYPE html><html><head><meta property=og:type content=product><title>Shop</title></head><body>" + Nav +
         "<div class=top><h1>Reading lamp</h1><p><a href=/basket>Add to basket</a></p></div>"
         "<div class=about>" + Para("brass arm") + Para("linen shade") + "</div>" + Footer,
     {"Reading lamp", "The brass arm was", "The linen shade was"},
     {"Add to basket", "Copyright"}},
    {"ProductWithoutItsPhotosAlt",
     "<!DOCTYPE html><html><head><meta property=og:type content=product><title>Shop</title></head><body>" + Nav +
         "<main><h1>Reading lamp</h1>" + Para("brass arm") + "<p><img src=/lamp.jpg alt=\"A brass lamp with a "
         "linen shade on an oak desk\"> The lamp stands 45 cm tall, takes one bulb of any kind and comes with a "
         "cloth cable two metres long.</p>" + Para("linen shade") + "</main>" + Footer,
     {"Reading lamp", "The brass arm was", "The lamp stands 45 cm tall", "The linen shade was"},
     {"oak desk", "Copyright"}},
    {"ProductsDescriptionWherePageShowsNoneOfIt",
     "<!DOCTYPE html><html><head><title>Shop</title><script type=\"application/ld+json\">{\"@type\":\"Product\",\"name\":\"Reading lamp\","
         "\"description\":\"A reading lamp with a brass arm that turns on two joints and a linen shade that keeps "
         "the light soft.\\nIt stands 45 cm tall, takes one bulb of any kind and comes with a cloth cable two "
         "metres long, a switch on the cable and a weighted base that keeps it steady on a desk, a shelf or the "
         "floor beside a chair.\"}</script></head><body>" + Nav +
         "<div id=app><p>Loading</p></div>" + Footer,
     {"A reading lamp with a brass arm", "\nIt stands 45 cm tall"},
     {"Loading", "Copyright"}},
    {"ProductsOwnTextRatherThanItsDescription",
     "<!DOCTYPE html><html><head><title>Shop</title><script type=\"application/ld+json\">{\"@type\":\"Product\",\"name\":\"Reading lamp\","
         "\"description\":\"A reading lamp with a brass arm that turns on two joints and a linen shade that keeps "
         "the light soft.\\nIt stands 45 cm tall, takes one bulb of any kind and comes with a cloth cable two "
         "metres long, a switch on the cable and a weighted base that keeps it steady on a desk, a shelf or the "
         "floor beside a chair.\"}</script></head><body>" + Nav +
         "<main><h1>Reading lamp</h1>" + Para("brass arm") + "</main>" + Footer,
     {"The brass arm was"},
     {"\nA reading lamp", "\nIt stands", "Copyright"}},
    {"ListingOfItemsWhoseSummariesAreTeasers",
     Head + Nav + "<main><h1>Science</h1>" + [] {
       // The summaries have the class "teaser", and so has the rail after main. Inside the items
       // of a listing they are the content, while the rail has to go, so the class alone cannot
       // decide.
       std::string Items;
       // Six items, each an article element of its own. The text has to hold the whole row of them
       // and not settle on a single one.
       for (int i = 0; i < 6; ++i)
         Items += "<article class=item><h2><a href=/s" + std::to_string(i) + ">Story " + std::to_string(i) +
                  " on the tides</a></h2><p class=teaser>Summary " + std::to_string(i) + " of how the moon and the "
                  "wind move the sea along the coast, told by the people who measure it.</p></article>";
       return Items;
     }() + "</main><div class=\"teaser rail\"><p>More from the network: the week in pictures, told by our "
         "photographers in their own words.</p></div>" + Footer,
     {"Summary 0 of how the moon", "Summary 5 of how the moon"},
     {"More from the network", "Copyright"}},
    {"CollectionWithAGuideBelowItsItems",
     Head + Nav + "<div role=main><h1>Earrings</h1><ul class=grid>" + [] {
       // The tiles are links from end to end, 16 of 12 words or 192 words in all, and the guide
       // below them is 150 words of unlinked prose. Either could pass for the content without the
       // other, and the case wants both.
       std::string Items;
       // The models run from 0 to 15, and the case looks for both ends of the list.
       for (int i = 0; i < 16; ++i)
         Items += "<li class=tile><a href=/p" + std::to_string(i) + "><span>Silver hoop earrings with a small stone, "
                  "model " + std::to_string(i) + "</span> <span>Price 45.00 each</span></a></li>";
       return Items;
     }() + "</ul><section class=guide><h2>Choosing earrings</h2>" + Para("hoop") + Para("stud") + Para("clip") +
         Para("drop") + Para("pair") + "</section></div>" + Footer,
     {"model 0", "model 15", "Price 45.00 each", "The hoop was", "The pair was"},
     {"Sport", "Copyright"}},
    {"ListingWithoutItsPhotosAlt",
     Head + Nav + "<main><h1>Wallets</h1><ul class=results>" + [] {
       // Each result has a picture whose alternative text is longer than its name and price. In a
       // listing that text would drown the items, so "Photo of a brown" must not appear.
       std::string Items;
       // The price is 40 plus the number, so the last item, number 11, costs 51.00, which is the
       // price the case looks for.
       for (int i = 0; i < 12; ++i)
         Items += "<li class=result><img src=/w" + std::to_string(i) + ".jpg alt=\"Photo of a brown leather wallet "
                  "lying open on table " + std::to_string(i) + "\"><a href=/p" + std::to_string(i) +
                  ">Leather wallet model " + std::to_string(i) + "</a> <span>Price " + std::to_string(40 + i) +
                  ".00 with free delivery</span></li>";
       return Items;
     }() + "</ul></main>" + Footer,
     {"Leather wallet model 0", "Leather wallet model 11", "Price 51.00"},
     {"Photo of a brown", "Copyright"}},
    {"FieldsOfAClassThatHidesThem",
     Head + Nav + "<div class=product><h1>Cotton tee</h1>" + Para("cotton") + Para("neck ribbing") +
         "<dl class=\"fields hide\"><dt>thumb_bone</dt><dd>/images/tee/bone_thumb_1.jpg stored for the colour "
         "picker of the shop's own pages</dd><dt>price_tier</dt><dd>15.00 for ten to forty nine items</dd></dl></div>" +
         Footer,
     {"The cotton was", "The neck ribbing was"},
     {"thumb_bone", "price_tier", "Copyright"}},
    {"ConsentNoticeInTheLayoutsWords",
     Head + "<section class=\"page-notice gdpr-banner\"><div class=page-notice__main><p>We use cookies and other "
            "technologies to provide our services, and, with your consent, for advertising, measurement and "
            "analytics, on and off our sites.</p></div></section>"
            "<div class=item><h1>Clutch kit for a van</h1><p>A clutch kit of three parts, the plate, the cover and the "
            "bearing, for vans built from 2011 to 2014, fitted in a day.</p><p>Price: 355.58</p><p>Condition: new</p>"
            "<p>Delivery: varies</p><p>Item number: 4049</p></div>" + Footer,
     {"Clutch kit for a van", "Price: 355.58", "Item number: 4049"},
     {"We use cookies", "Copyright"}},
    {"FooterTextInAContainer",
     Head + "<div class=shop><div class=results>" + [] {
       // Short linked names make up the content, so the long sentence of the footer has more
       // running text than any of the cards. It also lies one level down in a plain container, so
       // the footer class has to count for what is inside it.
       std::string Items;
       // Eight names, with the first and the last of them in the expectations.
       for (const char* Name : {"Bolts", "Hooks", "Rivets", "Clamps", "Hinges", "Washers", "Springs", "Latches"})
         Items += std::string("<div class=card><a href=/c><h3>") + Name + " and their fittings</h3></a></div>";
       return Items;
     }() + "</div><div class=site-footer><div class=container><p>Copyright 2026 Example Publishing Company, all "
           "rights reserved; see the terms and conditions and the privacy statement.</p></div></div></div>",
     {"Bolts and their fittings", "Latches and their fittings"},
     {"Copyright", "privacy statement"}},
    {"HeadlineBylineAndDateLinesGoToTheFrame",
     Head + Nav + "<article><p><a href=/science>Science</a></p><h1>Comet seen from the valley</h1>"
                  "<div class=meta>By Ann Lee, staff writer</div><p>Updated 9:40 am, 3 March 2026</p>" +
         Para("comet") + Para("telescope") + "<p>Photograph: Observatory archive</p></article>" + Footer,
     {"The comet was", "The telescope was"},
     {"# Comet seen", "By Ann Lee", "Updated 9:40", "Photograph:"}},
    {"FormFieldsInTheContent",
     Head + "<article><form action=/search><input type=search name=q value=\"Search the site\">"
            "<input type=submit value=Go></form>" + Para("lake") + Para("boat hire") + "</article>",
     {"The lake was", "The boat hire was"},
     {"Search the site", "[Go]"}},
    {"PictureShownAgainAndItsCaption",
     Head + "<article>" + Para("museum") +
         "<figure><img src=m.jpg alt=\"The new wing of the museum at night\"><figcaption>The new wing of the "
         "museum at night</figcaption></figure>" + Para("gallery") +
         "<div class=pin><img src=m.jpg alt=\"The new wing of the museum at night\"></div>" + Para("shop") +
         "<img src=v.jpg alt=\"Visitors queue outside the new wing of the museum on the first morning after its opening\">"
         "<p class=caption>Visitors queue outside the new wing of the museum on the first morning after its opening. Photo: "
         "J. Smith</p>" + Para("cafe") + "</article>",
     {"Image: The new wing of the museum at night\n", "The gallery was", "The shop was", "after its opening\n"},
     {"at night\n\nThe new wing", "Image: The new wing of the museum at night\n\nThe shop", "J. Smith"}},
    {"RailOfTeasersInsideTheArticle",
     Head + "<article>" + Para("election") +
         "<div class=\"rail rail--most-read\"><h3>Most read</h3><div class=rail__item><h4>CHEESE ROLLING</h4>"
         "<p>Villagers chase a wheel of cheese down the steepest hill in the county again this year</p></div>"
         "<div class=rail__item><h4>LOST AND FOUND</h4><p>A cat that went missing four years ago walks back "
         "into the kitchen of its owners</p></div></div>" + Para("ballot count") + "</article>",
     {"The election was", "The ballot count was"},
     {"Most read", "CHEESE ROLLING", "Villagers chase", "cat that went missing"}},
    {"ArticleInAnAuthorsContentBox",
     Head + Nav + "<div class=layout><div class=author__content><div class=text>" + Para("remote team") +
         Para("weekly call") + Para("shared calendar") + "</div></div></div><div class=site><div class=about><p>The Example Project is an online community that "
         "helps leaders solve problems, share what they learn, and grow their teams, in every sector.</p>"
         "<p>The opinions expressed on this site are those of each writer, not of the writer's employer, and "
         "all of it is published under an open licence where that can be done.</p></div></div>" + Footer,
     {"The remote team was", "The weekly call was", "The shared calendar was"},
     {"online community", "opinions expressed", "Copyright"}},
    {"TextInABoxThatClipsIt",
     Head + Nav + "<main><div class=\"grid overflow-hidden transition-all\">" + Para("ranking") +
         Para("tuition") + "</div><div class=\"hidden md:block\"><p>Shown only on a wide screen, a copy of the "
         "menu of the site for those who read the page on a desktop.</p></div></main>" + Footer,
     {"The ranking was", "The tuition was"},
     {"Shown only on a wide screen", "Copyright"}},
    {"WritersBioAndCreditsAfterTheArticle",
     Head + Nav + "<article><div class=body>" + Para("vaccine trial") + Para("second phase") +
         "<div class=attribution><p>Reporting by Ann Lee in Leeds, additional "
         "reporting by Bo Chen, editing by the night desk and the science team.</p></div></div>"
         "<div class=\"contributor-bio\"><p>Ann Lee is a staff writer who covers science, medicine and the people "
         "who study them, and was an editor at a weekly before that.</p></div></article>" + Footer,
     {"The vaccine trial was", "The second phase was"},
     {"Reporting by", "Ann Lee is a staff writer"}},
    {"PageBuildersWidgetsInTheMainContent",
     Head + Nav + "<div class=page><main><div class=\"panel widget widget_editor\"><div class=textwidget>" +
         Para("electrical repair") + Para("panel upgrade") + "</div></div></main><div class=\"sidebar-area\">"
         "<div class=widget><p>Call us today for a free quote on any job, large or small, across "
         "the whole county.</p></div></div></div>" + Footer,
     {"The electrical repair was", "The panel upgrade was"},
     {"free quote", "Copyright"}},
    {"ShareButtonsOfPicturesAlone",
     Head + "<article>" + Para("wood projects") +
         "<div><a class=\"btn_facebook_share\" href=#><img src=f.svg alt=\"Share on Facebook\"></a>"
         "<a class=\"btn_twitter_share\" href=#><img src=t.svg alt=\"Share on Twitter\"></a></div>" +
         Para("garden bench") + "</article>",
     {"The wood projects was", "The garden bench was"},
     {"Share on"}},
    {"HeadlineAfterTheSitesNameInAnH1",
     "<html><head><title>New benches for the park lake | Town Blog</title></head><body><h1>Town Blog</h1>" + Nav +
         "<article><h1>New benches for the park lake</h1>" + Para("bench") + Para("lake path") + "</article>" + Footer,
     {"Title: New benches for the park lake\n", "The bench was"},
     {"Title: Town Blog", "# New benches"}},
    {"FigureAtTheArticlesEndAndCreditsAfterIt",
     Head + Nav + "<article><h2>Swans return</h2>" + Para("swan") + Para("river bank") +
         "<figure><img src=s.jpg alt=\"Two swans on the river\"><figcaption>The pair, back on Sunday</figcaption>"
         "</figure><p>Photo: J. Doe</p></article>" + Footer,
     {"The swan was", "Image: Two swans on the river\nThe pair, back on Sunday\n"},
     {"Photo: J. Doe"}},
    {"ArticleInALayoutTable",
     Head + "<table width=100%><tr><td width=150><a href=/>Home</a><br><a href=/archive>Archive</a><br>"
            "<a href=/links>Links</a><br><a href=/mail>Mail me</a></td><td>"
            "<h2>A walk to the lighthouse</h2>" + Para("lighthouse") + Para("coast path") +
         "</td></tr></table>",
     {"A walk to the lighthouse", "The lighthouse was", "The coast path was"},
     {"Archive", "Mail me"}},
};

// GoogleTest makes one test for each Case given to the suite, so a failure names the page and the
// others still run.
class ArticleCases : public testing::TestWithParam<Case> {};

// Checks one row of the table. The report is looked at first, because a page without an article
// falls back to its whole reading text: the strings to keep would then be found while the
// extraction had failed.
TEST_P(ArticleCases, KeepsTheContentAndLeavesTheRest) {
  const Case& c = GetParam();
  Found F;
  // The empty list means reads of full size; SameTextWhateverSizeTheReadsComeIn looks at the small
  // ones.
  const std::string Text = Article(c.Page, {}, &F);
  EXPECT_TRUE(F.Told && F.Article) << "no article found:\n" << Text;
  // EXPECT lets the loop go on, so one run lists each string that is missing, along with the text.
  for (const std::string& s : c.Kept) EXPECT_NE(Text.find(s), std::string::npos) << "missing \"" << s << "\" in:\n" << Text;
  for (const std::string& s : c.Left) EXPECT_EQ(Text.find(s), std::string::npos) << "kept \"" << s << "\" in:\n" << Text;
  // Guards against a character of several bytes being cut where text is taken out or joined.
  EXPECT_TRUE(testutf8::IsValidUtf8(Text));
}

// The last argument replaces GoogleTest's numbering with the names of the table, so a single page
// can be picked by its name in a filter.
INSTANTIATE_TEST_SUITE_P(Pages, ArticleCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.Name); });

// A page of links and a line or two: no main content to tell apart, so its
// whole reading text, frame and all.
TEST(Article, NoArticleGivesTheWholeReadingText) {
  // The li elements are not closed, which HTML allows: the next li or the end of the list closes
  // them. The page has links, a line of four words and the footer, so nothing in it makes an
  // article.
  const std::string Page = "<html><head><title>Links</title></head><body>" + Nav +
                           "<p>My favourite sites:</p><ul><li><a href=/a>One</a><li><a href=/b>Two</a></ul>" + Footer;
  Found F;
  // Equal to the last byte, so the fallback may not add, drop or reorder anything against the
  // ordinary conversion.
  EXPECT_EQ(Article(Page, {}, &F), Reading(Page));
  // The callback has to run in the fallback too, since this is how a caller learns that the text
  // is the whole page.
  EXPECT_TRUE(F.Told);
  EXPECT_FALSE(F.Article);
}

TEST(Article, ParagraphSeenAgainIsWrittenOnce) {
  // A reply quoting the post it answers, and a copy of the post for other
  // screens.
  const std::string Post = "<p>Our hens stopped laying in November, all six of them at once, and they look healthy, "
                           "eat well and still go out every day. Should we worry?</p>";
  // The post stands in this page three times: on its own, inside the quotation of the reply, and
  // in the copy at the end. The quotation and the copy are what has to be dropped.
  const std::string Text =
      Article(Head + Nav + "<div class=thread><div class=post>" + Post + "</div><div class=post><blockquote>" + Post +
              "</blockquote><p>No: short days stop them, and they start again in spring, or sooner with a light in "
              "the coop.</p></div><div class=compact>" + Post + "</div></div>" + Footer);
  std::size_t Count = 0;
  // Starting again one place after each find counts each occurrence, and the phrase stands once in
  // the post, so Count is the number of copies written.
  for (std::size_t At = Text.find("hens stopped"); At != std::string::npos; At = Text.find("hens stopped", At + 1)) ++Count;
  EXPECT_EQ(Count, 1u) << Text;
  // The answer is in the same box as the quotation and must not go with it.
  EXPECT_NE(Text.find("short days stop them"), std::string::npos) << Text;
  // A short page that says its one paragraph twice is still an article.
  const std::string Twice = Article(Head + Nav + "<article>" + Post + Post + "</article>" + Footer);
  // The menu's "Home" would show that the page was taken to have no article. With the second copy
  // dropped a single paragraph is left, and that must still be enough.
  EXPECT_EQ(Twice.find("Home"), std::string::npos) << Twice;
  EXPECT_NE(Twice.find("hens stopped"), std::string::npos) << Twice;
}

// Pins the whole output, frame and content, for a page whose facts come from several places that
// partly disagree.
TEST(Article, FrameFromThePagesFacts) {
  // The title carries the site's name after a bar, and the two dates differ by a day: the meta
  // element says 2 March and the JSON-LD says 1 March. The author is given in the JSON-LD alone,
  // with an escape in the name.
  const std::string Page =
      "<html><head><title>Bridge opens at last | The Daily Example</title>"
      "<meta name=description content=\"The new bridge over the river opened on Monday.\">"
      "<meta property=\"article:published_time\" content=\"2026-03-02T09:00:00Z\">"
      "<script type=\"application/ld+json\">{\"@type\":\"NewsArticle\",\"author\":{\"@type\":\"Person\","
      "\"name\":\"Ann \\u00c5berg\"},\"datePublished\":\"2026-03-01\"}</script></head><body>" +
      Nav + "<article><h1>Bridge opens at last</h1>" + Para("bridge") + "</article>" + Footer;
  EXPECT_EQ(Article(Page),
            "Title: Bridge opens at last\nAuthor: Ann \xC3\x85" "berg\nDate: 2026-03-02T09:00:00Z\n"
            "Description: The new bridge over the river opened on Monday.\n\nContent:\n"
            "The bridge was discussed at length on Tuesday, and the committee, after hearing from many residents, "
            "agreed that the bridge deserves a careful, well funded plan for the coming years.\n");
}

TEST(Article, EscapeThatIsNoneKeepsTheCharacterAfterIt) {
  // "\u" and then no hex digit: the character after it, of several bytes,
  // is the name's, whole.
  const std::string Text = Article(Head + "<script type=application/ld+json>{\"author\": {\"name\": \"Ann \\u\xC3\xA9lan\"}}"
                                          "</script><article>" + Para("weir") + Para("mill race") + "</article>");
  EXPECT_TRUE(testutf8::IsValidUtf8(Text)) << Text;
  EXPECT_NE(Text.find("Author: Ann \xC3\xA9lan"), std::string::npos) << Text;
}

// Each row is a set of facts in the head, or at the start of the body, and the exact frame lines
// that come of it.
TEST(Article, FrameLinesThatRepeatOneBeforeAreLeftOut) {
  struct FrameCase {
    const char* Name;
    // Put right after the opening head tag. A row that needs elements of the body closes the head
    // and opens the body itself; for the others the main element that follows does so, as HTML
    // implies both tags.
    std::string HeadFacts;
    // Compared as a whole, so a line too many fails as much as a missing one. Each line ends in
    // "\n", the last one too.
    std::string Frame;
  };
  // The rows settle who gives way to whom. A site's name after " - " or " | " is cut off, a
  // description equal to the title is not written, and a published time in the year 1 is passed
  // over for the time element. "By" and "written by" are dropped from a byline, of which only the
  // first line counts. An author confirmed by the byline wins over the name in the meta element.
  // In the last row an escape with three of its four digits disappears and the letter after it
  // stays.
  const FrameCase Frames[] = {
      {"title without the site's name", "<title>Plans for the park - Town News</title>", "Title: Plans for the park\n"},
      {"og:title without an h1", "<meta property=og:title content=\"Park plans\"><title>x</title>", "Title: Park plans\n"},
      {"description repeating the title", "<title>Park</title><meta name=description content=Park>", "Title: Park\n"},
      {"byline element, its By dropped", "</head><body><p class=byline>By Jo Park</p>", "Author: Jo Park\n"},
      {"og:title without the site's name", "<meta property=og:site_name content=\"Town News\"><meta "
       "property=og:title content=\"Park plans | Town News\"><title>x</title>", "Title: Park plans\n"},
      {"a date that stands for none", "<title>Park</title><meta property=article:published_time "
       "content=0001-01-01T00:00:00Z></head><body><time datetime=2026-01-05>5 Jan</time>",
       "Title: Park\nDate: 2026-01-05\n"},
      {"byline's first line alone", "</head><body><div class=byline>written by Jo Park<br>Monday, 5 January</div>",
       "Author: Jo Park\n"},
      {"the writer the byline names, not the publisher",
       "<meta name=author content=\"Example Media\"><script type=application/ld+json>{\"author\":{\"name\":"
       "\"Jo Park\"}}</script></head><body><div class=byline><a rel=author href=/jo>Jo Park</a></div>",
       "Author: Jo Park\n"},
      {"time element", "</head><body><time datetime=2026-01-05>5 Jan</time>", "Date: 2026-01-05\n"},
      {"JSON-LD author whose \\u escape breaks off before a letter of two bytes",
       "<script type=application/ld+json>{\"author\":{\"name\":\"Jo \\u15c\xC3\xA9\"}}</script>",
       "Author: Jo \xC3\xA9\n"},
  };
  for (const FrameCase& f : Frames) {
    const std::string Page = "<html><head>" + f.HeadFacts + "<main>" + Para("park") + Para("pond") + "</main>";
    const std::string Text = Article(Page);
    // The blank line and "Content:" mark where the frame ends. End points at the first of the two
    // line ends, so the last frame line still needs one more character.
    const std::size_t End = Text.find("\n\nContent:\n");
    // Must stop here, because End + 1 would wrap round to 0 and the next line would compare an
    // empty frame. It leaves the whole test, so the rows after a failing one are not run.
    ASSERT_NE(End, std::string::npos) << f.Name << ":\n" << Text;
    // For "Title: Park" End is 11, and taking 12 characters includes the line end that the
    // expected frame closes with.
    EXPECT_EQ(Text.substr(0, End + 1), f.Frame) << f.Name;
  }
}

// A bullet, a cell's separator or a mark of a left-out element never waits
// for the next kept word.
TEST(Article, LeftOutItemsLeaveNoMarks) {
  // The table is a share bar and is dropped with its two cells, and so is the menu before it. If
  // the mark between cells or the bullets were held back for the next word, they would turn up
  // before the story.
  const std::string Page = Head + Nav + "<table class=share><tr><td><a href=#>Like</a></td><td><a href=#>Pin</a></td>"
                           "</tr></table><div class=content><h1>Title of the story</h1>" + Para("canal") + "</div>";
  const std::string Text = Article(Page);
  // The first line is compared whole, so a mark before "Title:" or after the title would fail.
  EXPECT_EQ(Text.substr(0, Text.find('\n')), "Title: Title of the story");
  // The paragraph follows "Content:" directly: no leftover mark, no blank line, and no second copy
  // of the heading, which the title line already gives.
  EXPECT_NE(Text.find("Content:\nThe canal"), std::string::npos) << Text;
}

TEST(Article, ImagesKeepTheirAltOnlyInTheContent) {
  // Three pictures with three outcomes: one in an ad box outside the article, one with a real
  // description, and one whose alternative text is just an address.
  const std::string Page = Head + "<div class=\"ad-slot\"><img src=a.png alt=\"Buy now\"></div><article>" +
                           Para("castle") + "<figure><img src=c.jpg alt=\"The castle at dawn\"><figcaption>The "
                           "keep, seen from the east</figcaption></figure><img src=x.gif alt=\"https://cdn/x.gif\">" +
                           Para("moat") + "</article>";
  const std::string Text = Article(Page);
  // The caption says something other than the alternative text, so both are written.
  // PictureShownAgainAndItsCaption covers a caption that repeats it.
  EXPECT_NE(Text.find("Image: The castle at dawn"), std::string::npos) << Text;
  EXPECT_NE(Text.find("The keep, seen from the east"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("Buy now"), std::string::npos) << Text;
  // "cdn" stands nowhere in the page but in the alternative text that is an address, so finding it
  // would mean the address was taken for a description.
  EXPECT_EQ(Text.find("cdn"), std::string::npos) << Text;
}

// A page its scripts fill in: the visible page holds a line, its JSON-LD
// the article, which is written as paragraphs; a page that shows its article
// keeps its own text, whatever its JSON-LD says.
TEST(Article, JsonLdBodyWhereThePageHoldsLittle) {
  const std::string Body =
      "The coast road was closed on Sunday after the storm brought down trees and power lines along a ten mile "
      "stretch, the council said.\\n\\nEngineers expect to reopen one lane by Tuesday, but the full road may stay "
      "shut for a week while the sea wall is inspected \\u2014 and mended \\ud83c\\udf0a.\\nDrivers are asked to "
      "use the \\\"inland\\\" route.";
  // Used for both pages below, so the only difference between them is how much the visible page
  // holds.
  const std::string Ld = "<script type=\"application/ld+json\">{\"@type\":\"NewsArticle\",\"headline\":\"Storm "
                         "closes the coast road\",\"articleBody\":\"" + Body + "\"}</script>";
  // What is visible besides menu and footer is the line "Loading the story", far less than the
  // articleBody.
  const std::string Empty = "<html><head><title>x</title>" + Ld + "</head><body>" + Nav +
                            "<div id=app><p>Loading the story</p></div>" + Footer;
  Found F;
  // The title comes from the JSON-LD headline and not from the "x" in the title element. One \n
  // and two both become a break between paragraphs, the dash becomes E2 80 94, and the surrogate
  // pair becomes the four bytes F0 9F 8C 8A.
  EXPECT_EQ(Article(Empty, {}, &F),
            "Title: Storm closes the coast road\n\nContent:\n"
            "The coast road was closed on Sunday after the storm brought down trees and power lines along a ten "
            "mile stretch, the council said.\n\nEngineers expect to reopen one lane by Tuesday, but the full road "
            "may stay shut for a week while the sea wall is inspected \xE2\x80\x94 and mended \xF0\x9F\x8C\x8A.\n\n"
            "Drivers are asked to use the \"inland\" route.\n");
  EXPECT_TRUE(F.Article);
  // The three paragraphs have 24, 28 and 8 words. The dash and the wave stand between spaces and
  // count as a word each in the second one; without them the sum would be 58.
  EXPECT_EQ(F.Kept, 60);
  // Reads this short cut through the tags, the six characters of an escape and the twelve of the
  // surrogate pair, so the decoder has to carry its state from one read to the next.
  EXPECT_EQ(Article(Empty, {3}), Article(Empty)) << "reads of three bytes";

  // Three paragraphs of 32 words give 96 on the page itself, more than the 60 of the articleBody.
  const std::string Shown = "<html><head><title>x</title>" + Ld + "</head><body>" + Nav + "<article>" +
                            Para("coast road") + Para("sea wall") + Para("inland route") + "</article>" + Footer;
  const std::string Text = Article(Shown);
  EXPECT_NE(Text.find("The sea wall was"), std::string::npos) << Text;
  // The phrase stands in the articleBody alone, so finding it would mean that text was used in
  // place of the page's own or added to it.
  EXPECT_EQ(Text.find("Engineers expect"), std::string::npos) << Text;
}

TEST(Article, OptionsOfTheReadingTextApply) {
  // The menu brings four links before the one in the article, so a numbering that counted links
  // left out would give this one a 5.
  const std::string Page = Head + Nav + "<article>" + Para("tram") +
                           "<p>See <a href=\"https://example.org/tram\">the tram plan</a> for the route, stops and "
                           "the dates of the work.</p>" + Para("bus") + "</article>";
  ConvertOptions O = ArticleOptions();
  // Asks for the numbered links and their list at the end. Both have to agree with what the
  // article kept.
  O.Links = true;
  // Turns the line ends to CRLF, which is why the list is looked for with "\r\n" below.
  O.LfLineEnds = false;
  const std::string Text = Article(Page, {}, nullptr, O);
  EXPECT_NE(Text.find("the tram plan[1]"), std::string::npos) << Text;
  // The list opens with the number that stands behind the link's text above, so the two were
  // counted the same way.
  EXPECT_NE(Text.find("Links:\r\n1. https://example.org/tram"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("/news"), std::string::npos) << "a left-out link was listed:\n" << Text;
  // The first "\n" has to be the second half of the first "\r\n": with "\r\n" at 11 it must be
  // found at 12. A bare "\n" earlier in the text would be found first and break the equality.
  EXPECT_EQ(Text.find('\n'), Text.find("\r\n") + 1);
}

// ---------------------------------------------------------------------------
// Reads.

TEST(Article, SameTextWhateverSizeTheReadsComeIn) {
  std::string Page = Head + Nav + "<article><h1>Long one</h1>";
  // Each paragraph has its own number, so none is dropped as a repetition. The &amp; in the
  // pictures gives the small reads a character reference to cut through as well as tags.
  for (int i = 0; i < 200; ++i) Page += Para("item " + std::to_string(i)) + "<img alt=\"picture &amp; more\">";
  Page += "</article>" + Footer;
  // Made with reads of full size; the rounds below are measured against it.
  const std::string Whole = Article(Page);
  // Makes sure that a long article was found. If the text were empty or short, comparing it with
  // itself would prove little, so the test stops here.
  ASSERT_GT(Whole.size(), 20000u);
  // {1} is a list holding one size of 1, not a vector of length one, so each read brings a single
  // byte and each place in the page becomes a border between reads.
  EXPECT_EQ(Article(Page, {1}), Whole) << "one byte at a time";
  // A fixed seed, so that a failing round comes back on the next run. The distributions may give
  // other numbers with another standard library.
  std::mt19937 Random(7);
  for (int Round = 0; Round < 12; ++Round) {
    std::vector<std::size_t> Pieces;
    // Draws the power of two and not the size, from 1 to 65536, so rounds of tiny reads come as
    // often as rounds of large ones.
    std::size_t Top = std::size_t{1} << std::uniform_int_distribution<int>(0, 16)(Random);
    // The lower bound is 1, since a size of 0 would tell the converter that the page is at its
    // end. The 40 sizes repeat for as long as the conversion reads.
    for (int i = 0; i < 40; ++i) Pieces.push_back(std::uniform_int_distribution<std::size_t>(1, Top)(Random));
    EXPECT_EQ(Article(Page, Pieces), Whole) << "round " << Round;
  }
}

// The converter reads the page twice, and what it settled in the first pass holds only for the
// same bytes. Each change has to come back as a status and not as a text made from two versions.
TEST(Article, PageChangedBetweenThePassesIsReported) {
  const std::string Page = Head + "<article>" + Para("dam") + Para("lake") + "</article>";
  struct Change {
    const char* Name;
    std::string Later;
  };
  std::string OneByte = Page;
  // The first "dam" is in the first paragraph, as Head does not contain it. The length stays the
  // same, so this change can be found only by what the bytes are.
  OneByte[OneByte.find("dam")] = 'D';
  // Ten bytes fewer, some more, and the same number: a comparison of sizes would catch the first
  // two and miss the third.
  const Change Changes[] = {{"shorter", Page.substr(0, Page.size() - 10)},
                            {"longer", Page + "<p>more</p>"},
                            {"one byte", OneByte}};
  for (const Change& c : Changes) {
    Source S{Page, c.Later, {}};
    // Without this the Source would go on giving Page, and the conversion would end in Done.
    S.ChangeAtEnd = true;
    std::string Text;
    // Called directly, because Article() expects Done.
    EXPECT_EQ(htm2txt::ConvertArticle(S.Access(), testpage::StringWriter(Text), ArticleOptions()),
              ConvertStatus::SourceChanged)
        << c.Name;
    // Nothing had reached the writer when the change was reported, so the caller is not left with
    // part of an article.
    EXPECT_EQ(Text, "") << c.Name;
  }
}

TEST(Article, FailuresAreStatuses) {
  // The run of 50000 letters pushes the end of the page well beyond the offset at which the first
  // case below fails.
  const std::string Page = Head + "<article>" + std::string(50000, 'a') + Para("dam") + "</article>";
  {
    Source S{Page, "", {}};
    // Takes effect only if a read starts at exactly this offset. With Pieces empty each read is as
    // long as the converter asks for, so the number depends on its read size and has to be looked
    // at again when that changes.
    S.FailAt = 20480;
    std::string Text;
    EXPECT_EQ(htm2txt::ConvertArticle(S.Access(), testpage::StringWriter(Text), ArticleOptions()),
              ConvertStatus::SourceReadFailed);
    // The failure comes before the page has been read to its end, and no text may have been
    // written by then.
    EXPECT_EQ(Text, "");
  }
  {
    Source S{Page, "", {}};
    // Something to lose: an empty string could not show whether the failed call had cleared it.
    std::string Text = "junk";
    ConvertOptions O = ArticleOptions();
    // A name that is no known character set, so the call has to refuse it before it writes
    // anything.
    O.Charset = "latin-9x";
    EXPECT_EQ(htm2txt::ConvertArticle(S.Access(), testpage::StringWriter(Text), O), ConvertStatus::UnknownCharset);
    EXPECT_EQ(S.Reads, 0u);
    // The text is still what it was, neither added to nor emptied.
    EXPECT_EQ(Text, "junk");
  }
  {
    Source S{Page, "", {}};
    // A writer that turns down the first piece it is given. The lambda captures nothing, so it
    // converts to the plain function pointer the writer takes, and it needs no context.
    htm2txt::TextWriter Refusing{nullptr, [](void*, const char*, std::size_t) { return false; }};
    // The page itself is sound, so the status must name the destination and not the source.
    EXPECT_EQ(htm2txt::ConvertArticle(S.Access(), Refusing, ArticleOptions()), ConvertStatus::DestinationFailed);
  }
}

// ---------------------------------------------------------------------------
// Shapes that must stay flat: their text, in linear time; their memory is
// shown by bench/run.sh on 1 GB pages.

TEST(Article, PathologicalShapes) {
  // Reserves the full length first, since these pages run to 160 million bytes and would otherwise
  // be copied again and again while they grow.
  auto Repeat = [](const std::string& s, std::size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) r += s;
    return r;
  };
  {
    // 10^6 nested elements around the article
    const std::string Page = Repeat("<div>", 1000000) + Para("tower") + Para("bells") + Repeat("</div>", 1000000);
    // A million levels deep: code that called itself once for each level would run out of stack
    // here, and code that walked up to the root from each element would take a million steps each
    // time.
    const std::string Text = Article(Page);
    EXPECT_NE(Text.find("The tower was"), std::string::npos);
    EXPECT_NE(Text.find("The bells was"), std::string::npos);
  }
  {
    // 10^6 candidate containers, the article among them
    const std::string Page = Repeat("<div><p>one two, three</p></div>", 500000) + "<article>" + Para("mill") +
                             Para("wheel") + "</article>" + Repeat("<div><p>one two, three</p></div>", 500000);
    // The article stands in the middle, so it is neither the first candidate nor the last, and it
    // must survive half a million others that come after it.
    const std::string Text = Article(Page);
    EXPECT_NE(Text.find("The mill was"), std::string::npos);
    // The two paragraphs of the article are under 200 characters each. The limit leaves room for
    // the frame but not for the small paragraphs around them, which would add 14 characters each.
    EXPECT_LT(Text.size(), 2000u);
  }
  {
    // 2 * 10^7 blocks: the map of blocks is made coarser, the text still whole
    const std::string Page = "<main>" + Repeat("<p>a</p>", 20000000) + "</main>";
    // Told is checked below but Article is not, so this page may be taken for an article or for
    // none; what counts is that no text is lost.
    Found F;
    const std::string Text = Article(Page, {}, &F);
    EXPECT_TRUE(F.Told);
    // The page has no title and no other text, so each "a" is one paragraph. The count shows that
    // none was lost in the coarser map, and that paragraphs this short are not dropped as
    // repetitions of each other.
    EXPECT_EQ(std::count(Text.begin(), Text.end(), 'a'), 20000000);
  }
}

}  // namespace
