import { CryptoError } from "./errors";
import type { DataKey } from "./keys";
import { normaliseItemId } from "./ids";
import { openJson, sealText } from "./json-seal";
import { labels } from "./labels";

/** An item's decrypted content: a JSON object with at least a text `name`. */
export interface ItemPayload {
  name: string;
  [member: string]: unknown;
}

/** A sealed item with byte fields: the payload blob and, separately, the name blob. */
export interface SealedItem {
  id: string;
  ciphertext: Uint8Array;
  iv: Uint8Array;
  tag: Uint8Array;
  encryptedName: Uint8Array;
  nameIv: Uint8Array;
  nameTag: Uint8Array;
}

/** Seals payload and name under two labels that carry the id, so neither blob opens in another record. */
export async function sealLabelledItem(
  key: DataKey,
  id: string,
  payload: ItemPayload,
  payloadLabel: string,
  nameLabel: string,
): Promise<SealedItem> {
  if (typeof (payload as Partial<ItemPayload> | null | undefined)?.name !== "string")
    throw new CryptoError("invalid-input", "Item name must be text");
  const body = await sealText(key, JSON.stringify(payload), payloadLabel);
  const name = await sealText(key, payload.name, nameLabel);
  return {
    id,
    ciphertext: body.ciphertext,
    iv: body.iv,
    tag: body.tag,
    encryptedName: name.ciphertext,
    nameIv: name.iv,
    nameTag: name.tag,
  };
}

export async function sealItem(vaultKey: DataKey, itemId: string, payload: ItemPayload): Promise<SealedItem> {
  const id = normaliseItemId(itemId);
  return sealLabelledItem(vaultKey, id, payload, labels.item(id), labels.name(id));
}

/** Opens the payload only; whether it is a usable item is for the caller to decide. */
export async function openItem(
  vaultKey: DataKey,
  item: Pick<SealedItem, "id" | "iv" | "ciphertext" | "tag">,
): Promise<unknown> {
  const id = normaliseItemId(item.id);
  return openJson(vaultKey, item, labels.item(id), "Vault item is not valid JSON");
}
