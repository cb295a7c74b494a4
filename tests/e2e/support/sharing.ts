// Shared collections on the reference service, set up through its admin command as the website and the other
// members would: the account's sharing key pair, then collections with the account as their one member.
import type { ApiClient } from "../../../frontend/api/client";
import { base64ToBytes } from "../../../frontend/crypto/base64";
import { deriveKeys } from "../../../frontend/crypto/kdf";
import { unwrapVaultKey } from "../../../frontend/crypto/vault-key";
import { collectionFor, newMember, type Member } from "../../../frontend/test-support/sharing-fixture";
import type { Account } from "./fresh-account";

interface Admin {
  admin(command: string, args: object): Promise<unknown>;
}

/** The website's part: a key pair for the signed-in account, its private half sealed under the vault key. */
export async function giveSharingKeys(
  service: Admin,
  api: ApiClient,
  token: string,
  account: Account,
): Promise<Member> {
  const listing = await api.shared(token);
  const record = await api.vaultKey(token);
  if (!listing.ok || !record.ok) throw new Error("no listing or vault key");
  const { encKey } = await deriveKeys(account.password, base64ToBytes(record.data.kdfSalt), record.data.kdfParams);
  const vaultKey = await unwrapVaultKey(encKey, {
    wrappedVaultKey: base64ToBytes(record.data.wrappedVaultKey),
    wrapIv: base64ToBytes(record.data.wrapIv),
    wrapTag: base64ToBytes(record.data.wrapTag),
  });
  const member = await newMember(vaultKey, listing.data.userId);
  await service.admin("set-keys", { email: account.email, ...member.keys });
  return member;
}

/** A collection made elsewhere with the account as its one member; answers its id and key. */
export async function installCollection(
  service: Admin,
  member: Member,
  email: string,
  name: string,
  permission: "READ" | "EDIT" | "MANAGE",
): Promise<{ id: string; key: Uint8Array }> {
  const made = collectionFor(member, { name, permission });
  const { id, encryptedName, nameIv, nameTag, keyVersion, seal } = made.collection;
  await service.admin("create-collection", {
    id,
    encryptedName,
    nameIv,
    nameTag,
    keyVersion,
    members: [{ email, permission, seal }],
  });
  return { id, key: made.key };
}
