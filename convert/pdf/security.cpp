// The standard security handler opened with the empty user password, which
// is how most "protected" files are made (an owner password that only
// limits printing or copying). Revisions 2-4: RC4 40-128 and AES-128 with
// the MD5-derived key; 5 and 6: AES-256 with the SHA-2 key. A file whose
// user password is not empty is Protected.
#include <algorithm>

#include "convert/crypto/crypto.h"
#include "convert/pdf/document.h"

namespace htm2txt::pdf {

namespace {

// The password padding of revisions 2-4.
constexpr uint8_t Padding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string_view PaddingBytes() { return {reinterpret_cast<const char*>(Padding), 32}; }

template <std::size_t N>
std::string Bytes(const std::array<uint8_t, N>& A) {
  return {reinterpret_cast<const char*>(A.data()), N};
}

// Revision 6's hash of a password with a salt (and, for the owner, the U
// string): SHA-256, then rounds of AES-128 and SHA-2 chosen by the data.
std::string Hash6(std::string_view Password, std::string_view Salt, std::string_view UserData) {
  std::string K = Bytes(crypto::Sha256(std::string(Password) + std::string(Salt) + std::string(UserData)));
  for (int Round = 0;; ++Round) {
    std::string Once = std::string(Password) + K + std::string(UserData);
    std::string K1;
    K1.reserve(Once.size() * 64);
    for (int i = 0; i < 64; ++i) K1 += Once;
    crypto::AesCbcEncryptRaw(std::string_view(K).substr(0, 16), reinterpret_cast<const uint8_t*>(K.data() + 16), K1);
    int Sum = 0;
    for (int i = 0; i < 16; ++i) Sum += static_cast<uint8_t>(K1[static_cast<std::size_t>(i)]);
    switch (Sum % 3) {
      case 0: K = Bytes(crypto::Sha256(K1)); break;
      case 1: K = Bytes(crypto::Sha384(K1)); break;
      default: K = Bytes(crypto::Sha512(K1)); break;
    }
    if (Round >= 63 && static_cast<uint8_t>(K1.back()) <= Round + 1 - 32) break;
    if (Round > 2048) break;  // cannot happen with real data; bounds a bad one
  }
  return K.substr(0, 32);
}

std::string StringOf(const Object& Dict, std::string_view Key) {
  const Object* V = Dict.Find(Key);
  return V && V->K == Kind::String ? V->Bytes : std::string();
}

}  // namespace

Fault DocumentState::OpenSecurity() {
  Crypt = Security();
  const Object* Ref = Trailer.Find("Encrypt");
  if (!Ref) return Fault::None;
  if (Ref->K == Kind::Ref) Crypt.EncryptObject = static_cast<uint32_t>(Ref->Int);
  Object Holder;
  Object Dict = Resolve(*Ref, Holder);
  if (!Dict.IsDict()) {
    Problem("its encryption dictionary cannot be read");
    return Fault::Protected;
  }
  const Object* Filter = Dict.Find("Filter");
  if (!Filter || !Filter->IsName("Standard")) {
    Problem("it is encrypted by a security handler other than the standard one");
    return Fault::Protected;
  }
  auto IntOf = [&](std::string_view Key, int64_t Default) {
    const Object* V = Dict.Find(Key);
    return V && V->K == Kind::Int ? V->Int : Default;
  };
  int64_t V = IntOf("V", 0), R = IntOf("R", 2), Length = IntOf("Length", 40);
  std::string O = StringOf(Dict, "O"), U = StringOf(Dict, "U");
  auto P = static_cast<uint32_t>(IntOf("P", -1));
  if (const Object* E = Dict.Find("EncryptMetadata"); E && E->K == Kind::Bool) Crypt.EncryptMetadata = E->Bool;
  std::string Id;
  if (const Object* Ids = Trailer.Find("ID"); Ids && Ids->K == Kind::Array && !Ids->Items.empty() && Ids->Items[0].K == Kind::String)
    Id = Ids->Items[0].Bytes;
  Crypt.Revision = static_cast<int>(R);
  // Which cipher strings and streams use (version 4 and 5's crypt filters).
  auto Method = [&](std::string_view Which, bool& Aes, bool& Identity) {
    Aes = false;
    Identity = false;
    if (V < 4) return;
    const Object* Name = Dict.Find(Which);
    if (!Name || Name->IsName("Identity")) {
      Identity = Name != nullptr;
      if (!Name) Identity = true;
      return;
    }
    Object CH;
    const Object& Filters = Get(Dict, "CF", CH);
    const Object* Filter = Name->K == Kind::Name ? Filters.Find(Name->Bytes) : nullptr;
    const Object* Cfm = Filter ? Filter->Find("CFM") : nullptr;
    if (Cfm && (Cfm->IsName("AESV2") || Cfm->IsName("AESV3"))) Aes = true;
    else if (Cfm && Cfm->IsName("None")) Identity = true;
  };
  Method("StmF", Crypt.StreamsAes, Crypt.StreamsIdentity);
  Method("StrF", Crypt.StringsAes, Crypt.StringsIdentity);
  if (R >= 2 && R <= 4) {
    if (O.size() < 32 || U.size() < 16) return Fault::Damaged;
    std::size_t N = R == 2 ? 5 : static_cast<std::size_t>(std::clamp<int64_t>(Length / 8, 5, 16));
    std::string Input = std::string(PaddingBytes()) + O.substr(0, 32);
    for (int i = 0; i < 4; ++i) Input += static_cast<char>((P >> (8 * i)) & 0xFF);
    Input += Id;
    if (R >= 4 && !Crypt.EncryptMetadata) Input += "\xFF\xFF\xFF\xFF";
    std::string Key = Bytes(crypto::Md5(Input));
    if (R >= 3)
      for (int i = 0; i < 50; ++i) Key = Bytes(crypto::Md5(std::string_view(Key).substr(0, N)));
    Key.resize(N);
    // The key is right when it gives back the U string.
    bool Right;
    if (R == 2) {
      std::string Check(PaddingBytes());
      crypto::Rc4(Key, Check);
      Right = U.substr(0, 32) == Check;
    } else {
      std::string Check = Bytes(crypto::Md5(std::string(PaddingBytes()) + Id));
      for (int i = 0; i < 20; ++i) {
        std::string Round = Key;
        for (char& C : Round) C = static_cast<char>(C ^ i);
        crypto::Rc4(Round, Check);
      }
      Right = U.substr(0, 16) == Check;
    }
    if (!Right) {
      Problem("it needs a password to be opened");
      return Fault::Protected;
    }
    Crypt.Key = Key;
  } else if (R == 5 || R == 6) {
    std::string UE = StringOf(Dict, "UE");
    if (U.size() < 48 || UE.size() < 32) return Fault::Damaged;
    std::string_view Validation = std::string_view(U).substr(32, 8), KeySalt = std::string_view(U).substr(40, 8);
    std::string Check = R == 5 ? Bytes(crypto::Sha256(Validation)) : Hash6("", Validation, "");
    if (Check != U.substr(0, 32)) {
      Problem("it needs a password to be opened");
      return Fault::Protected;
    }
    std::string Intermediate = R == 5 ? Bytes(crypto::Sha256(KeySalt)) : Hash6("", KeySalt, "");
    std::string Key = UE.substr(0, 32);
    const uint8_t Zero[16] = {};
    crypto::AesCbcDecryptRaw(Intermediate, Zero, Key);
    Crypt.Key = Key;
    Crypt.StreamsAes = !Crypt.StreamsIdentity;
    Crypt.StringsAes = !Crypt.StringsIdentity;
  } else {
    Problem("it is encrypted by revision " + std::to_string(R) + " of the standard security handler");
    return Fault::Protected;
  }
  Crypt.On = true;
  ObjectStreams.clear();
  ObjectStreamBytes = 0;
  return Fault::None;
}

namespace {

std::string ObjectKey(const DocumentState::Security& C, uint32_t Number, uint32_t Gen, bool Aes) {
  if (C.Revision >= 5) return C.Key;
  std::string Input = C.Key;
  for (int i = 0; i < 3; ++i) Input += static_cast<char>((Number >> (8 * i)) & 0xFF);
  for (int i = 0; i < 2; ++i) Input += static_cast<char>((Gen >> (8 * i)) & 0xFF);
  if (Aes) Input += "sAlT";
  std::string Key = Bytes(crypto::Md5(Input));
  Key.resize(std::min<std::size_t>(C.Key.size() + 5, 16));
  return Key;
}

void Decrypt(const DocumentState::Security& C, std::string& Data, uint32_t Number, uint32_t Gen, bool Aes) {
  std::string Key = ObjectKey(C, Number, Gen, Aes);
  if (Aes) crypto::AesCbcDecrypt(Key, Data);
  else crypto::Rc4(Key, Data);
}

}  // namespace

void DocumentState::DecryptString(std::string& Bytes, uint32_t Number, uint32_t Gen) const {
  if (Crypt.On && !Crypt.StringsIdentity) Decrypt(Crypt, Bytes, Number, Gen, Crypt.StringsAes);
}

void DocumentState::DecryptStream(std::string& Bytes, uint32_t Number, uint32_t Gen) const {
  if (Crypt.On && !Crypt.StreamsIdentity) Decrypt(Crypt, Bytes, Number, Gen, Crypt.StreamsAes);
}

void DocumentState::DecryptStrings(Object& O, uint32_t Number, uint32_t Gen) const {
  if (O.K == Kind::String) {
    DecryptString(O.Bytes, Number, Gen);
    return;
  }
  if (O.K == Kind::Array || O.IsDict())
    for (Object& Item : O.Items) DecryptStrings(Item, Number, Gen);
}

}  // namespace htm2txt::pdf
